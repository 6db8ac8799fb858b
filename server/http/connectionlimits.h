#pragma once

#include <boost/asio/ip/address.hpp>

#include <map>
#include <mutex>

namespace lumora {

class TrustedProxies;

// How many connections the service holds at once, in all and per client address (an IPv6
// address with the rest of its /64, see addressBlock), so that no one client can take every
// socket. A trusted proxy carries many clients' connections and counts only towards the
// total.
class ConnectionLimits {
public:
    // Held for as long as its connection is open; an empty ticket means refused.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();
        explicit operator bool() const { return m_limits != nullptr; }

    private:
        friend class ConnectionLimits;
        Ticket(ConnectionLimits* limits, const boost::asio::ip::address& address, bool counted);

        ConnectionLimits* m_limits = nullptr;
        boost::asio::ip::address m_address;
        bool m_countedForAddress = false;
    };

    ConnectionLimits(int total, int perAddress, const TrustedProxies& proxies);

    Ticket admit(const boost::asio::ip::address& peer);

private:
    void release(const boost::asio::ip::address& address, bool countedForAddress);

    const int m_maxTotal;
    const int m_maxPerAddress;
    const TrustedProxies& m_proxies;
    std::mutex m_mutex;
    int m_total = 0;
    std::map<boost::asio::ip::address, int> m_perAddress;
};

} // namespace lumora
