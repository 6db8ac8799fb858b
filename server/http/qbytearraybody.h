#pragma once

#include <QByteArray>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace lumora {

// A Beast message body held in a QByteArray, so a request body reaches the routes and a
// reply leaves them without being copied into another string.
struct QByteArrayBody {
    using value_type = QByteArray;

    static std::uint64_t size(const value_type& body) { return std::uint64_t(body.size()); }

    class reader {
    public:
        template<bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body)
            : m_body(body)
        { }

        void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& error)
        {
            error = {};
            if (!length)
                return;
            if (*length > std::uint64_t(std::numeric_limits<int>::max())) {
                error = boost::beast::http::error::buffer_overflow;
                return;
            }
            m_body.reserve(qsizetype(*length));
        }

        template<class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& error)
        {
            error = {};
            // A body of unannounced length (chunked) grows by a step at a time rather than
            // doubling: a body near the limit would otherwise hold up to twice the limit.
            const qsizetype incoming = qsizetype(boost::asio::buffer_size(buffers));
            if (m_body.capacity() - m_body.size() < incoming)
                m_body.reserve(m_body.size() + std::max(incoming, kGrowthStep));
            std::size_t taken = 0;
            for (const boost::asio::const_buffer buffer : boost::beast::buffers_range_ref(buffers)) {
                m_body.append(static_cast<const char*>(buffer.data()), qsizetype(buffer.size()));
                taken += buffer.size();
            }
            return taken;
        }

        void finish(boost::beast::error_code& error) { error = {}; }

    private:
        static constexpr qsizetype kGrowthStep = 1024 * 1024;

        value_type& m_body;
    };

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template<bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body)
            : m_body(body)
        { }

        void init(boost::beast::error_code& error) { error = {}; }

        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& error)
        {
            error = {};
            return std::make_pair(const_buffers_type(m_body.constData(), std::size_t(m_body.size())), false);
        }

    private:
        const value_type& m_body;
    };
};

} // namespace lumora
