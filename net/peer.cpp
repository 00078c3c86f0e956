/*
 * Forwards the public interface to PeerImpl, which holds the state, the locks and the network
 * thread. Only a few methods do work of their own: the stream form of Send turns a stream into a
 * byte span, Receive takes from the queue that service passes fill, and DeallocatePacket frees by
 * letting its argument go.
 */
#include "net/peer.h"

#include "net/peer_impl.h"

namespace net {

// PeerImpl's constructor only stores this reference, as the Peer is still being built. A Peer can
// be neither copied nor moved, so the reference stays valid.
Peer::Peer() : impl_(std::make_unique<PeerImpl>(*this)) {}

// Defined here because unique_ptr needs the complete PeerImpl to delete it. That destructor runs
// Shutdown(0), so remote sides get no notice.
Peer::~Peer() = default;

StartupResult Peer::Startup(unsigned maxConnections, const SocketDescriptor& socket, int threadPriority) {
    return impl_->Startup(maxConnections, socket, threadPriority);
}

void Peer::SetMaximumIncomingConnections(unsigned count) {
    impl_->SetMaximumIncomingConnections(count);
}

void Peer::SetIncomingPassword(std::string_view password) {
    impl_->SetIncomingPassword(password);
}

void Peer::SetTimeoutTime(std::uint32_t timeoutMs, const SystemAddress& target) {
    impl_->SetTimeoutTime(timeoutMs, target);
}

ConnectResult Peer::Connect(std::string_view host, std::uint16_t port, std::string_view password, unsigned attempts,
                            std::uint32_t attemptIntervalMs, std::uint32_t timeoutMs) {
    return impl_->Connect(host, port, password, attempts, attemptIntervalMs, timeoutMs);
}

void Peer::SetOccasionalPing(bool enabled) {
    impl_->SetOccasionalPing(enabled);
}

void Peer::SetUnreliableTimeout(std::uint32_t timeoutMs) {
    impl_->SetUnreliableTimeout(timeoutMs);
}

// Service passes call the plug-in through this bare pointer, so it must stay alive until it is
// detached or the peer is gone.
void Peer::AttachPlugin(Plugin* plugin) {
    impl_->AttachPlugin(plugin);
}

void Peer::DetachPlugin(Plugin* plugin) {
    impl_->DetachPlugin(plugin);
}

PacketPtr Peer::Receive() {
    return impl_->Queue().PopFront();
}

// The packet is taken by value and freed when the parameter is destroyed; a null one does nothing.
void Peer::DeallocatePacket(PacketPtr) {}

void Peer::PushBackPacket(PacketPtr packet, bool pushAtHead) {
    impl_->PushBackPacket(std::move(packet), pushAtHead);
}

bool Peer::WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) {
    return impl_->WaitForPackets(count, timeout);
}

std::uint32_t Peer::Send(const BitStream& stream, Priority priority, Reliability reliability, std::uint8_t channel,
                         const SystemAddress& target, bool broadcast) {
    if (stream.IsFailed()) {
        return 0;
    }
    // The span views the stream's own buffer without copying, so the stream must not change until
    // the call returns.
    const std::span<const std::uint8_t> bytes(stream.GetData(), stream.GetNumberOfBytesUsed());
    return impl_->Send(bytes, priority, reliability, channel, target, broadcast);
}

std::uint32_t Peer::Send(std::span<const std::uint8_t> message, Priority priority, Reliability reliability,
                         std::uint8_t channel, const SystemAddress& target, bool broadcast) {
    return impl_->Send(message, priority, reliability, channel, target, broadcast);
}

SystemAddress Peer::GetSystemAddressFromIndex(unsigned index) const {
    return impl_->GetSystemAddressFromIndex(index);
}

void Peer::CloseConnection(const SystemAddress& target, bool sendNotification, std::uint8_t reason) {
    impl_->CloseConnection(target, sendNotification, reason);
}

// Joins the network thread, so a plug-in or datagram hook running on that thread must not call it:
// a thread cannot join itself.
void Peer::Shutdown(std::uint32_t graceMs) {
    impl_->Shutdown(graceMs);
}

ConnectionState Peer::GetConnectionState(const SystemAddress& target) const {
    return impl_->GetConnectionState(target);
}

int Peer::GetLastPing(const SystemAddress& target) const {
    return impl_->GetLastPing(target);
}

int Peer::GetAveragePing(const SystemAddress& target) const {
    return impl_->GetAveragePing(target);
}

std::optional<Statistics> Peer::GetStatistics(const SystemAddress& target) const {
    return impl_->GetStatistics(target);
}

// The answer is a snapshot: another thread may start or shut down the peer right after it.
bool Peer::IsActive() const {
    return impl_->IsActive();
}

std::uint16_t Peer::GetLocalPort() const {
    return impl_->GetLocalPort();
}

// An empty hook turns interception off, because InterceptDatagram then passes each datagram on
// unchanged.
void Peer::SetDatagramHook(DatagramHook hook) {
    impl_->SetDatagramHook(std::move(hook));
}

} // namespace net
