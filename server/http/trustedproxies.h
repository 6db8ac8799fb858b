#pragma once

#include <QString>
#include <QStringList>

#include <boost/asio/ip/address.hpp>

#include <vector>

namespace lumora {

// The reverse proxies whose X-Forwarded-For header is believed. Any other peer could
// write any address there, so for them the connection's own address is the client's.
class TrustedProxies {
public:
    // False with a sentence in error when an entry is not an IP address.
    bool set(const QStringList& addresses, QString* error);
    // The client's address for a request that came from peer with this X-Forwarded-For
    // value: walking the list from its end, the first address that is not a trusted proxy.
    // A trusted proxy that forwards something other than an address is taken as the client.
    QString clientAddress(const QString& peer, const QString& forwardedFor) const;
    bool isTrusted(const boost::asio::ip::address& address) const;

private:
    std::vector<boost::asio::ip::address> m_addresses;
};

// The address in its one textual form; an IPv4 address seen through an IPv6 socket
// (::ffff:a.b.c.d) is written as IPv4. Empty when text is not an IP address.
QString canonicalAddress(const QString& text);
boost::asio::ip::address canonicalAddress(const boost::asio::ip::address& address);

// The addresses one client is counted by: an IPv4 address alone, an IPv6 address with the
// rest of its /64, which one home or host gets whole and can use an address of each time.
boost::asio::ip::address addressBlock(const boost::asio::ip::address& address);
// The same as text: IPv4 as it is, IPv6 as its /64 ("2001:db8:1:2::/64"); text that is no
// IP address stays as it is.
QString addressBlock(const QString& text);

} // namespace lumora
