#pragma once

#include <chrono>

// SANE backends that read through a thread of their own end it with an asynchronous cancel, in
// sane_cancel or in the sane_read that hands over the last byte. That is safe only while the
// thread waits in a call such as write() on its full pipe, or once it has gone: cancelled inside
// malloc or free it dies holding the heap's lock, and the process hangs. The backend's thread
// takes the name of the thread that called sane_start, which is how it is found here.
namespace fenrik {

inline constexpr char kSheetReaderThreadName[] = "fenrik-sheet";

// Gives the calling thread a name (at most 15 bytes) that the threads it starts inherit.
void NameThisThread(const char* name);

// Waits until every other thread of this process named `name` has gone. False when `limit`
// passed first, or the threads cannot be watched.
bool WaitForNamedThreadsGone(const char* name, std::chrono::milliseconds limit);

// Waits until every other thread named `name` has gone or has stayed, over two looks, in a call
// that waits (read, write, poll, a condition variable, sleep). False as above.
bool WaitForNamedThreadsIdle(const char* name, std::chrono::milliseconds limit);

}  // namespace fenrik
