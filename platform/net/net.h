// The network software: TCP sockets on handles, the host and service databases, the local
// host name and the program-wide error number, in the numbering of the DOS socket library
// (60 timed out, 48 address in use, 61 refused, ...), whatever the host's own numbers are.
//
// Every blocking call (connect, read, write) brings the terminal up to date before it waits,
// and ends at once when an interrupt key is pressed: the program's interrupt routine runs
// there; if it returns, the call fails with error 4 (interrupted).
#pragma once
#include <cstdint>

namespace platform {

// Error numbers of the socket library (BSD numbering).
enum NetError : int {
  net_eperm = 1,
  net_enoent = 2,
  net_eintr = 4,
  net_eio = 5,
  net_ebadf = 9,
  net_enomem = 12,
  net_eacces = 13,
  net_efault = 14,
  net_einval = 22,
  net_enfile = 23,
  net_emfile = 24,
  net_epipe = 32,
  net_ewouldblock = 35,
  net_einprogress = 36,
  net_ealready = 37,
  net_enotsock = 38,
  net_edestaddrreq = 39,
  net_emsgsize = 40,
  net_eprototype = 41,
  net_enoprotoopt = 42,
  net_eprotonosupport = 43,
  net_esocktnosupport = 44,
  net_eopnotsupp = 45,
  net_epfnosupport = 46,
  net_eafnosupport = 47,
  net_eaddrinuse = 48,
  net_eaddrnotavail = 49,
  net_enetdown = 50,
  net_enetunreach = 51,
  net_enetreset = 52,
  net_econnaborted = 53,
  net_econnreset = 54,
  net_enobufs = 55,
  net_eisconn = 56,
  net_enotconn = 57,
  net_eshutdown = 58,
  net_etoomanyrefs = 59,
  net_etimedout = 60,
  net_econnrefused = 61,
  net_eloop = 62,
  net_enametoolong = 63,
  net_ehostdown = 64,
  net_ehostunreach = 65,
};

// Statuses of a failed host lookup, read from the error number.
enum HostLookupStatus : int {
  host_not_found = 1,    // no such host
  host_try_again = 2,    // temporary failure of the name service
  host_no_recovery = 3,  // name-service error
  host_no_address = 4,   // the host has no internet address
};

// The program-wide error number: the socket calls set it on failure, a failed host lookup
// leaves its status in it.
int& net_error();

// Turns a host errno value into the socket library's numbering.
int net_error_from_host(int host_errno);

// The standard 16-byte internet socket address; port and address in network byte order.
struct SocketAddress {
  uint16_t family;  // 2, internet
  uint16_t port;
  uint8_t address[4];
  uint8_t zero[8];
};
static_assert(sizeof(SocketAddress) == 16);

constexpr int af_inet = 2;
constexpr int sock_stream = 1;

struct HostEntry {
  int address_length;  // 4
  uint8_t address[4];  // the first address, network byte order
};

struct ServiceEntry {
  uint16_t port;  // network byte order
};

// Dotted-address conversion with the classic rules: one to four parts, each decimal, octal
// (leading 0) or hexadecimal (0x); a.b.c.d, a.b.(16 bits), a.(24 bits), (32 bits). The result
// is in network byte order; 0xFFFFFFFF (all bits set) when the text is not an address.
uint32_t net_inet_addr(const char* text);

// Host lookup by name through the resolver. On failure returns false with the lookup status
// (1-4) in the error number.
bool net_host_lookup(const char* name, HostEntry& entry);

// Service lookup by name (or alias) and protocol: first the services(5)-format file named by
// KVHOST_SERVICES, then the system database. False when neither has it.
bool net_service_lookup(const char* name, const char* protocol, ServiceEntry& entry);

// Socket creation: a handle of 0 or more, or -1 with the error number set.
int net_socket(int family, int type, int protocol);

// Connect: 0 when connected, otherwise -1 with the error number set. A connect that has not
// completed within the network time-out fails with 60.
int net_connect(int handle, const SocketAddress& address, int length);

// One read of what has arrived, at most `size` bytes: the count (0 at the end of the stream),
// or -1 with the error number set. Waiting longer than KVHOST_READ_TIMEOUT seconds (default
// 120) fails with 60.
int net_read(int handle, void* buffer, int size);

// A read that keeps waiting: once one net_read has waited `after_ms` (real time, never
// scaled), `begin` is called, and `end` when that read returns, whatever it returns. The
// program says there what it is waiting for. Not set (the default): nothing is called.
struct LongReadNotice {
  int after_ms = 0;
  void (*begin)() = nullptr;
  void (*end)() = nullptr;
};
void net_set_long_read_notice(const LongReadNotice& notice);

// Writes all `size` bytes: the count, or -1 with the error number set.
int net_write(int handle, const void* buffer, int size);

// Releases the connection: 0, or -1 with the error number set.
int net_close(int handle);

// The name of this computer, cut to 10 characters (and to size - 1). 0, or -1.
int net_local_host_name(char* buffer, int size);

// The network time-out in milliseconds (KVHOST_READ_TIMEOUT, in seconds, default 120).
int net_timeout_ms();

// Stand-ins for tests: a loopback connect cannot be made to time out, and a host lookup
// cannot be made to fail with each status, nor the system's services database be emptied.
// Each one, when set, replaces the real operation; nullptr restores it.
struct NetStandIns {
  // Returns what net_connect returns; sets net_error() itself on failure.
  int (*connect)(int handle, const SocketAddress& address) = nullptr;
  // Returns what net_host_lookup returns.
  bool (*host_lookup)(const char* name, HostEntry& entry) = nullptr;
  // The system's services database, asked when the KVHOST_SERVICES file has no entry.
  bool (*system_service)(const char* name, const char* protocol, ServiceEntry& entry) = nullptr;
};
NetStandIns& net_stand_ins();

}  // namespace platform
