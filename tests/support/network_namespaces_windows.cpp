// Network namespaces are Linux's own: on Windows every pair is unavailable,
// and the tests that need one skip with this reason.
#include "network_namespaces.h"

namespace testsite {

NamedNetworkNamespace::NamedNetworkNamespace(std::string ip, std::string name)
    : ip_(std::move(ip)), name_(std::move(name)) {
  throw NamespacesUnavailable("network namespaces exist on Linux only");
}

NamedNetworkNamespace::~NamedNetworkNamespace() = default;

NetworkNamespacePair::NetworkNamespacePair()
    : server_(ip_, "server"), client_(ip_, "client") {}

void NetworkNamespacePair::set_client_port_range(int, int) const {}

InNetworkNamespace::InNetworkNamespace(const std::string&) {
  throw NamespacesUnavailable("network namespaces exist on Linux only");
}

InNetworkNamespace::~InNetworkNamespace() = default;

}  // namespace testsite
