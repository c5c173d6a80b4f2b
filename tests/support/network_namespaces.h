#pragma once

#include <stdexcept>
#include <string>

namespace testsite {

// This machine cannot make network namespaces here (not root, no `ip`, or
// no kernel support); the message says which.
class NamespacesUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One named network namespace (`ip netns add`), deleted with the object.
class NamedNetworkNamespace {
 public:
  NamedNetworkNamespace(std::string ip, std::string name);
  ~NamedNetworkNamespace();
  NamedNetworkNamespace(const NamedNetworkNamespace&) = delete;
  NamedNetworkNamespace& operator=(const NamedNetworkNamespace&) = delete;

  const std::string& name() const { return name_; }

 private:
  const std::string ip_, name_;
};

// Two network namespaces, a server's and a client's, joined by a veth pair:
// two hosts on a real link, where the kernel treats connections as on a
// network rather than as on loopback (which, for one, reuses ports still in
// TIME_WAIT). The names carry this process's id; namespaces left by an
// earlier test process that died are removed first.
class NetworkNamespacePair {
 public:
  // Throws NamespacesUnavailable when the pair cannot be made.
  NetworkNamespacePair();
  NetworkNamespacePair(const NetworkNamespacePair&) = delete;
  NetworkNamespacePair& operator=(const NetworkNamespacePair&) = delete;

  const std::string& server_namespace() const { return server_.name(); }
  const std::string& client_namespace() const { return client_.name(); }
  const std::string& server_interface() const { return server_interface_; }
  const std::string& client_interface() const { return client_interface_; }
  // The two ends of the link. The addresses exist only inside the pair.
  static std::string server_address() { return "198.18.0.1"; }
  static std::string client_address() { return "198.18.0.2"; }

  // Limits the client's local ports to first..last, both included.
  void set_client_port_range(int first, int last) const;

 private:
  const std::string ip_;
  const std::string tag_;
  NamedNetworkNamespace server_, client_;
  const std::string server_interface_, client_interface_;
};

// Moves the calling thread into a named network namespace until destruction,
// then back. Network namespaces belong to threads: sockets the thread opens
// meanwhile, and threads it starts, belong to the namespace it is in.
class InNetworkNamespace {
 public:
  explicit InNetworkNamespace(const std::string& name);
  ~InNetworkNamespace();
  InNetworkNamespace(const InNetworkNamespace&) = delete;
  InNetworkNamespace& operator=(const InNetworkNamespace&) = delete;

 private:
  int previous_ = -1;  // the thread's namespace before, to return to
};

}  // namespace testsite
