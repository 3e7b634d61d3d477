// Synchronous AES-GCM for the pages' store (WebCrypto is asynchronous; the store is not).
export {gcm} from '@noble/ciphers/aes.js';
