// Sends a signal to this process from another thread after a pause, so that it arrives
// while the main thread waits.
#pragma once

#include <pthread.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <thread>

inline std::thread signal_later(int signal_number, std::chrono::milliseconds pause) {
  return std::thread([=] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the main thread is the one to take it
    std::this_thread::sleep_for(pause);
    kill(getpid(), signal_number);
  });
}
