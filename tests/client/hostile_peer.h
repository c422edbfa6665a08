// A mailbox peer of the test's own making, for what no honest mail host does: it listens on
// two loopback ports named pop and vesk in its services file (set in KVHOST_SERVICES) and
// answers every connection with the test's script, one connection at a time.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PeerConnection {
 public:
  explicit PeerConnection(int fd) : fd_(fd) {}
  // The next line without its line feed; false when the client closed (or stayed silent 5 s).
  bool line(std::string& text) {
    for (;;) {
      size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      char chunk[4096];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
      received_.append(chunk, static_cast<size_t>(n));
    }
  }
  void send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // Greeting and login, answered with the message count; false when the client went away.
  bool login(int count) {
    send("+ peer ready\n");
    std::string text;
    if (!line(text)) return false;
    send("#" + std::to_string(count) + " messages\n");
    return true;
  }
  // Waits for the command beginning with `verb`; false when the client closed first or
  // ended the session with QUIT (which is answered).
  bool expect(const std::string& verb) {
    std::string text;
    while (line(text)) {
      if (text.rfind(verb, 0) == 0) return true;
      if (text.rfind("QUIT", 0) == 0) {
        send("+ bye\n");
        return false;
      }
    }
    return false;
  }
  // Answers QUIT, if it comes.
  void finish() {
    if (expect("QUIT")) send("+ bye\n");
  }
  const std::string& received() const { return received_; }

 private:
  int fd_;
  std::string buffer_, received_;
};

class HostilePeer {
 public:
  using Script = std::function<void(const std::string& service, PeerConnection&)>;

  explicit HostilePeer(Script script) : script_(std::move(script)) {
    char pattern[] = "/tmp/kvpeerXXXXXX";
    folder_ = ::mkdtemp(pattern);
    std::ofstream services(folder_ / "services");
    for (const char* service : {"pop", "vesk"}) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      ::listen(fd, 4);
      socklen_t length = sizeof address;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
      services << service << " " << ntohs(address.sin_port) << "/tcp\n";
      listeners_.emplace_back(fd, service);
    }
    services.close();
    ::setenv("KVHOST_SERVICES", (folder_ / "services").c_str(), 1);
    for (auto& [fd, service] : listeners_)
      threads_.emplace_back([this, fd = fd, service = service] { serve(fd, service); });
  }
  ~HostilePeer() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    for (auto& [fd, service] : listeners_) ::close(fd);
    ::unsetenv("KVHOST_SERVICES");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  // Everything the client sent, connection by connection in the order they were accepted
  // (the client makes them one after another), as "service: bytes". Waits (up to 5 s) until
  // `connections` have ended; a connection still open is not in the list.
  std::vector<std::string> transcript(size_t connections = 0) {
    for (int i = 0; i < 250; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ended_ >= connections) return ended_transcript();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_transcript();
  }

 private:
  void serve(int listener, std::string service) {
    while (!stop_) {
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      // The slot is taken at accept: the pop and vesk threads end their connections in
      // whatever order the scheduler lets them, but they are accepted in the client's order.
      size_t slot;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot = transcript_.size();
        transcript_.emplace_back();
      }
      PeerConnection peer(fd);
      script_(service, peer);
      ::close(fd);
      std::lock_guard<std::mutex> lock(mutex_);
      transcript_[slot] = service + ": " + peer.received();
      ++ended_;
    }
  }

  std::vector<std::string> ended_transcript() const {
    std::vector<std::string> ended;
    for (const std::optional<std::string>& t : transcript_)
      if (t) ended.push_back(*t);
    return ended;
  }

  Script script_;
  std::filesystem::path folder_;
  std::vector<std::pair<int, std::string>> listeners_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::optional<std::string>> transcript_;
  size_t ended_ = 0;
};
