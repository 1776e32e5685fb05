// The wire-message decoder: one JSON document per frame from a device (or,
// on the device side, from the desktop). A message that reads must write
// back, and what it writes must read as the same message; the parts the
// server takes from a device's message go through the server's own checks.

#include "FuzzTarget.h"
#include "ProfileChecks.h"

#include "model/KeyPictureStore.h"
#include "server/KeypadMessage.h"

using namespace vostrel;
using namespace vostrel::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vostrel::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray document = bytesOf(data, size);
    std::optional<KeypadMessage> message;
    try {
        message = KeypadMessage::decode(document);
    } catch (const DecodingError& error) {
        FUZZ_EXPECT(!error.message().isEmpty());
        return 0;
    }

    const QByteArray written = message->encode();
    const KeypadMessage again = KeypadMessage::decode(written);
    FUZZ_EXPECT(again.kind() == message->kind());
    FUZZ_EXPECT(again.encode() == written);

    if (const auto* hello = message->get<KeypadMessage::Hello>()) {
        const QString name = KeypadServer::cleanDeviceName(hello->hello.deviceName);
        FUZZ_EXPECT(name.size() <= KeypadServer::maxDeviceNameLength);
    } else if (const auto* update = message->get<KeypadMessage::UpdateProfile>()) {
        exerciseProfile(update->profile);
    } else if (const auto* profile = message->get<KeypadMessage::Profile>()) {
        exerciseProfile(profile->profile);
    } else if (const auto* picture = message->get<KeypadMessage::StoreImage>()) {
        (void)KeyPictureStore::checkPicture(picture->id, picture->png);
    } else if (const auto* request = message->get<KeypadMessage::RequestIcons>()) {
        for (const QString& id : request->iconIDs) {
            if (const std::optional<QString> digits = KeyPictureStore::pictureDigits(id))
                FUZZ_EXPECT(digits->size() == 32);
        }
    }
    return 0;
}
