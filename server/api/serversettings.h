#pragma once

#include "auth.h"
#include "httpsettings.h"
#include "usagelimits.h"

namespace lumora {

// Everything a server is started with: its HTTP layer's settings and its services'.
struct ServerSettings : HttpSettings {
    AuthSettings auth;
    LimitSettings limits;
    qint64 downloadLinkSeconds = 10 * 60;
};

} // namespace lumora
