#pragma once
// Which of WebKit's network processes holds the pages' storage now. WebKit keeps the writes
// of the last half second in that process only and starts a new one, reading the file, when
// a page next touches the storage after it ended; WebKitGTK tells the program of neither.
#include <string>

namespace ql {

// "pid:start time" of this process's child "WebKitNetworkProcess", the same for the life of
// one such process and never again; empty when none runs.
std::string network_process_identity();

}  // namespace ql
