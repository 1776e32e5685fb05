#pragma once

// Values the desktop and the device app must hold alike, byte for byte.

#include <QByteArrayView>

namespace vostrel {

// Offered with every pre-shared key, on the main and on the pairing listener.
inline constexpr QByteArrayView tlsIdentity("vostrel-psk");
static_assert(tlsIdentity.size() == 11);

// The message of the HMAC that turns a pairing code into a pairing key.
inline constexpr QByteArrayView pairingKeyLabel("vostrel-pairing-key");
static_assert(pairingKeyLabel.size() == 19);

// The protocol version this desktop states in every welcome.
inline constexpr qint64 macProtocolVersion = 2;

} // namespace vostrel
