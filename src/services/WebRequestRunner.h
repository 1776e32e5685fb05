#pragma once

// Sends the HTTP request of a web-request action and reports its outcome:
// the status code when it lies from 200 to 399, a Failure otherwise.
//
// All requests share one QNetworkAccessManager, made on first use, which
// keeps no cookies, cache or credentials on disk. Every request carries
// "User-Agent: Vostrel" unless a header row sets its own. A request fails
// when no data moved for Limits::idle or it took longer than Limits::total;
// redirects are followed (never from https to http). Texts of failures never
// name the address, which may carry tokens.

#include "model/KeypadAction.h"
#include "services/Operation.h"
#include "services/WebRequestFailure.h"

#include <QNetworkRequest>

#include <chrono>
#include <variant>

class QNetworkAccessManager;

namespace vostrel {

// How long a request may go without data, and how long it may take in all.
struct WebRequestLimits
{
    std::chrono::milliseconds idle = std::chrono::seconds(10);
    std::chrono::milliseconds total = std::chrono::seconds(20);
};

class WebRequestRunner
{
public:
    using Failure = WebRequestFailure;

    using Limits = WebRequestLimits;

    // What is sent: the request with its headers, the method, the body (GET
    // sends none).
    struct PreparedRequest
    {
        QNetworkRequest request;
        QByteArray method;
        QByteArray body;
    };

    // The address trimmed, "https://" put in front when it has no "://"; only
    // http and https with a host. Header rows with a blank name are left out,
    // names are trimmed, values kept as entered; a later row replaces an
    // earlier one of the same name. A body that is not sent with GET gets a
    // Content-Type unless a row sets one: JSON for an object or array,
    // otherwise plain UTF-8 text.
    static std::variant<PreparedRequest, Failure> makeRequest(const WebRequest& request);

    // Completes with the status code (200 to 399) or the Failure.
    static Operation run(const WebRequest& request, QObject* context,
                         Completion<int>::Callback done, Limits limits = Limits());

    // The one manager of all web requests.
    static QNetworkAccessManager& session();
};

} // namespace vostrel
