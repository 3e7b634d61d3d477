// A test CA and a certificate for the loopback names signed by it, made fresh for a run: the
// program trusts the CA through QL_CA_BUNDLE, and its certificate checks stay on.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

// {ca: the CA file's path, key, cert: the server's PEM bytes, cleanup()}
export function makeCertificates() {
  const dir = mkdtempSync(join(tmpdir(), 'ql-ca-'));
  const run = (...args) => execFileSync('openssl', args, {cwd: dir, stdio: 'pipe'});
  run('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2',
    '-subj', '/CN=Quorlin test CA', '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
  run('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=localhost');
  writeFileSync(join(dir, 'ext.cnf'), 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n');
  run('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'server.pem',
    '-days', '2', '-extfile', 'ext.cnf');
  const files = {ca: join(dir, 'ca.pem'), key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem'))};
  return {...files, cleanup: () => rmSync(dir, {recursive: true, force: true})};
}
