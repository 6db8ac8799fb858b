/*
 * Parses addresses into one canonical form, with IPv4-mapped IPv6 written as IPv4, so that proxy
 * entries and connection peers compare equal however they were written. TrustedProxies keeps the
 * parsed list and walks X-Forwarded-For from its right end for as long as the current hop is
 * trusted. addressBlock groups an IPv6 client by its /64.
 */
#include "trustedproxies.h"

#include <algorithm>
#include <optional>

namespace lumora {

namespace {

// Trims the text first; a parse error gives nullopt rather than an exception.
std::optional<boost::asio::ip::address> parseAddress(const QString& text)
{
    boost::system::error_code error;
    boost::asio::ip::address address = boost::asio::ip::make_address(text.trimmed().toStdString(), error);
    if (error)
        return std::nullopt;
    return canonicalAddress(address);
}

} // namespace

boost::asio::ip::address canonicalAddress(const boost::asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return address;
}

QString canonicalAddress(const QString& text)
{
    const std::optional<boost::asio::ip::address> address = parseAddress(text);
    return address ? QString::fromStdString(address->to_string()) : QString();
}

boost::asio::ip::address addressBlock(const boost::asio::ip::address& address)
{
    const boost::asio::ip::address canonical = canonicalAddress(address);
    if (!canonical.is_v6())
        return canonical;
    boost::asio::ip::address_v6::bytes_type bytes = canonical.to_v6().to_bytes();
    // Zeroes the last 8 of the 16 bytes: 2001:db8:1:2:aaaa:bbbb:cccc:dddd becomes 2001:db8:1:2::.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes);
}

QString addressBlock(const QString& text)
{
    const std::optional<boost::asio::ip::address> address = parseAddress(text);
    if (!address)
        return text;
    const boost::asio::ip::address block = addressBlock(*address);
    return QString::fromStdString(block.to_string()) + (block.is_v6() ? QStringLiteral("/64") : QString());
}

bool TrustedProxies::set(const QStringList& addresses, QString* error)
{
    // Cleared first, so a bad entry leaves only the entries before it in the list.
    m_addresses.clear();
    for (const QString& text : addresses) {
        const std::optional<boost::asio::ip::address> address = parseAddress(text);
        if (!address) {
            *error = QStringLiteral("The trusted proxy \"%1\" is not an IP address.").arg(text);
            return false;
        }
        m_addresses.push_back(*address);
    }
    return true;
}

bool TrustedProxies::isTrusted(const boost::asio::ip::address& address) const
{
    // Entries are stored in canonical form, so address must be canonical too for a mapped IPv4
    // peer to match.
    return std::find(m_addresses.begin(), m_addresses.end(), address) != m_addresses.end();
}

QString TrustedProxies::clientAddress(const QString& peer, const QString& forwardedFor) const
{
    std::optional<boost::asio::ip::address> client = parseAddress(peer);
    if (!client)
        return peer;
    const QStringList hops = forwardedFor.split(',', Qt::SkipEmptyParts);
    for (auto hop = hops.rbegin(); hop != hops.rend() && isTrusted(*client); ++hop) {
        const std::optional<boost::asio::ip::address> address = parseAddress(*hop);
        if (!address)
            break;
        client = address;
    }
    return QString::fromStdString(client->to_string());
}

} // namespace lumora
