#pragma once

// Which profile a device asks the desktop to serve.

#include "model/Json.h"
#include "model/RawEnum.h"

#include <QString>

#include <variant>

namespace vostrel {

class ProfileChoice
{
public:
    enum class Kind
    {
        automatic,
        defaultProfile,
        app
    };

    // Let the served profile follow the app in front.
    struct Automatic
    {};
    // Serve the default profile and stop following the app in front.
    struct DefaultProfile
    {};
    // Serve the app profile of this bundle identifier and stop following.
    struct App
    {
        QString bundleID;
    };

    // Alternatives in case order: the index of an alternative is its Kind.
    using Payload = std::variant<Automatic, DefaultProfile, App>;

    ProfileChoice() = default;
    ProfileChoice(Automatic p) : m_payload(p) {}
    ProfileChoice(DefaultProfile p) : m_payload(p) {}
    ProfileChoice(App p) : m_payload(std::move(p)) {}

    Kind kind() const { return Kind(m_payload.index()); }
    const Payload& payload() const { return m_payload; }
    template <typename P>
    const P* get() const
    {
        return std::get_if<P>(&m_payload);
    }

    bool operator==(const ProfileChoice& other) const;

    static ProfileChoice fromJson(const JsonReader& reader);
    QJsonObject toJson() const;

private:
    Payload m_payload;
};

template <>
struct RawEnumTraits<ProfileChoice::Kind>
{
    static constexpr std::array<std::string_view, 3> rawValues = {"automatic", "defaultProfile",
                                                                  "app"};
};

size_t qHash(const ProfileChoice& value, size_t seed = 0) noexcept;

} // namespace vostrel
