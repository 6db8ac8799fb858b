/*
 * Counts open connections in total and per address block under one mutex. Each admitted connection
 * gets a move-only Ticket, and destroying the ticket gives its counts back. admit asks the
 * trusted-proxy list whether the peer counts per block. The Ticket records that choice, so release
 * undoes exactly what admit added.
 */
#include "connectionlimits.h"

#include "trustedproxies.h"

namespace lumora {

ConnectionLimits::Ticket::Ticket(
    ConnectionLimits* limits, const boost::asio::ip::address& address, bool counted)
    : m_limits(limits)
    , m_address(address)
    , m_countedForAddress(counted)
{ }

ConnectionLimits::Ticket::Ticket(Ticket&& other) noexcept
    : m_limits(other.m_limits)
    , m_address(other.m_address)
    , m_countedForAddress(other.m_countedForAddress)
{
    // Only the source's pointer is cleared, so the moved-from ticket releases nothing and tests
    // false.
    other.m_limits = nullptr;
}

ConnectionLimits::Ticket& ConnectionLimits::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        // Assigning over a ticket that still holds a connection releases that connection first.
        if (m_limits)
            m_limits->release(m_address, m_countedForAddress);
        m_limits = other.m_limits;
        m_address = other.m_address;
        m_countedForAddress = other.m_countedForAddress;
        other.m_limits = nullptr;
    }
    return *this;
}

ConnectionLimits::Ticket::~Ticket()
{
    if (m_limits)
        m_limits->release(m_address, m_countedForAddress);
}

ConnectionLimits::ConnectionLimits(int total, int perAddress, const TrustedProxies& proxies)
    : m_maxTotal(total)
    , m_maxPerAddress(perAddress)
    , m_proxies(proxies)
{ }

ConnectionLimits::Ticket ConnectionLimits::admit(const boost::asio::ip::address& peer)
{
    const bool countForAddress = !m_proxies.isTrusted(peer);
    const boost::asio::ip::address block = addressBlock(peer);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The total is checked before the per-block count, so a refusal on the total increments
    // neither count.
    if (m_total >= m_maxTotal)
        return {};
    if (countForAddress) {
        int& fromBlock = m_perAddress[block];
        if (fromBlock >= m_maxPerAddress)
            return {};
        ++fromBlock;
    }
    ++m_total;
    return Ticket(this, block, countForAddress);
}

void ConnectionLimits::release(const boost::asio::ip::address& address, bool countedForAddress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_total;
    if (!countedForAddress)
        return;
    const auto it = m_perAddress.find(address);
    // A block's entry is erased once its count falls to zero.
    if (it != m_perAddress.end() && --it->second <= 0)
        m_perAddress.erase(it);
}

} // namespace lumora
