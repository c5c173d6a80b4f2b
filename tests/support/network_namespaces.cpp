#include "network_namespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "child_process.h"

namespace testsite {
namespace {

constexpr const char* netns_folder = "/var/run/netns";
constexpr const char* name_stem = "bookspider-";

// Runs `ip` with `args`; returns what it said on standard error when it failed.
std::string ip_error(const std::string& ip, std::vector<std::string> args) {
  args.insert(args.begin(), ip);
  const ProcessResult result = run_process(args);
  if (result.exit_code == 0) return {};
  std::ostringstream text;
  for (const std::string& word : args) text << word << ' ';
  text << "failed: " << result.errors;
  return text.str();
}

void ip_or_unavailable(const std::string& ip, std::vector<std::string> args) {
  const std::string error = ip_error(ip, std::move(args));
  if (!error.empty()) throw NamespacesUnavailable(error);
}

// Six hex digits that keep two pairs of one process apart.
std::string random_tag() {
  std::random_device random;
  std::ostringstream tag;
  tag << std::hex << (random() & 0xffffff);
  return tag.str();
}

// "bookspider-<pid>-<tag>-": the pid lets a later process tell whose
// namespaces were left behind.
std::string namespace_prefix(const std::string& tag) {
  return name_stem + std::to_string(::getpid()) + "-" + tag + "-";
}

// A test process that aborted (a hang guard, a crash) never ran its
// destructors; its namespaces would pile up over runs.
void remove_namespaces_of_dead_processes(const std::string& ip) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(netns_folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(name_stem)) continue;
    const std::string rest = name.substr(std::strlen(name_stem));
    const pid_t owner = static_cast<pid_t>(std::atol(rest.c_str()));
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
      ip_error(ip, {"netns", "del", name});
    }
  }
}

// The path of `ip`, once namespaces left by dead test processes are gone.
std::string ip_for_namespaces() {
  if (::geteuid() != 0) {
    throw NamespacesUnavailable("network namespaces need root (ip netns add); run as root");
  }
  std::string ip = find_program("ip");
  if (ip.empty()) {
    throw NamespacesUnavailable("`ip` is not installed (Debian package iproute2)");
  }
  remove_namespaces_of_dead_processes(ip);
  return ip;
}

}  // namespace

NamedNetworkNamespace::NamedNetworkNamespace(std::string ip, std::string name)
    : ip_(std::move(ip)), name_(std::move(name)) {
  ip_or_unavailable(ip_, {"netns", "add", name_});
}

NamedNetworkNamespace::~NamedNetworkNamespace() {
  try {
    ip_error(ip_, {"netns", "del", name_});
  } catch (const std::exception&) {
    // A namespace that could not be deleted is removed by the next pair made.
  }
}

NetworkNamespacePair::NetworkNamespacePair()
    : ip_(ip_for_namespaces()),
      tag_(random_tag()),
      server_(ip_, namespace_prefix(tag_) + "server"),
      client_(ip_, namespace_prefix(tag_) + "client"),
      // Interface names have at most 15 bytes.
      server_interface_("bs" + tag_ + "s"),
      client_interface_("bs" + tag_ + "c") {
  // Made inside the namespaces, so the host's own interfaces never see the
  // pair; deleting a namespace deletes its end, and with it the other.
  ip_or_unavailable(ip_, {"link", "add", server_interface_, "netns", server_namespace(), "type",
                          "veth", "peer", "name", client_interface_, "netns", client_namespace()});
  // 198.18.0.0/15 is set aside for benchmarking network devices, so it
  // cannot clash with a network the machine is on.
  ip_or_unavailable(ip_, {"-n", server_namespace(), "addr", "add", server_address() + "/30", "dev",
                          server_interface_});
  ip_or_unavailable(ip_, {"-n", client_namespace(), "addr", "add", client_address() + "/30", "dev",
                          client_interface_});
  for (const auto& [space, interface] :
       {std::pair{server_namespace(), server_interface_}, {client_namespace(), client_interface_}}) {
    ip_or_unavailable(ip_, {"-n", space, "link", "set", interface, "up"});
    ip_or_unavailable(ip_, {"-n", space, "link", "set", "lo", "up"});
  }
}

void NetworkNamespacePair::set_client_port_range(int first, int last) const {
  // /proc/sys/net shows the namespace of the thread that opens it.
  const InNetworkNamespace in_client(client_namespace());
  std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
  range << first << ' ' << last << std::flush;
  if (!range) {
    throw std::runtime_error("cannot set the port range " + std::to_string(first) + ".." +
                             std::to_string(last) + " in " + client_namespace());
  }
}

InNetworkNamespace::InNetworkNamespace(const std::string& name) {
  // The thread's own entry: /proc/self/ns names the process's main thread.
  const std::string own = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/ns/net";
  previous_ = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
  if (previous_ < 0) throw std::runtime_error("cannot open " + own + ": " + std::strerror(errno));
  const std::string target = std::string(netns_folder) + "/" + name;
  const int target_fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (target_fd < 0 || ::setns(target_fd, CLONE_NEWNET) != 0) {
    const std::string reason = std::strerror(errno);
    if (target_fd >= 0) ::close(target_fd);
    ::close(previous_);
    throw std::runtime_error("cannot enter network namespace " + name + ": " + reason);
  }
  ::close(target_fd);
}

InNetworkNamespace::~InNetworkNamespace() {
  // Returning to a namespace the thread was in before cannot fail for lack of rights.
  ::setns(previous_, CLONE_NEWNET);
  ::close(previous_);
}

}  // namespace testsite
