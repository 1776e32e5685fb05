// What usbmuxd sends on a channel: messages of a 16-byte header and a
// property list, one after the other. Each is read the way a channel reads
// it: the header's length is checked before the payload is taken, and the
// payload must be a dictionary, nested no deeper than the limit.

#include "FuzzTarget.h"

#include "server/PropertyList.h"
#include "server/UsbMuxChannel.h"

#include <QByteArrayView>

using namespace vostrel;

namespace {

// How deep a value nests: 1 for a plain value.
int depthOf(const QVariant& value)
{
    int inner = 0;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (const QVariant& item : map)
            inner = qMax(inner, depthOf(item));
    } else if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (const QVariant& item : list)
            inner = qMax(inner, depthOf(item));
    }
    return 1 + inner;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vostrel::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArrayView rest(data, qsizetype(size));
    while (rest.size() >= UsbMuxChannel::headerSize) {
        const std::optional<quint32> length =
            UsbMuxChannel::payloadLength(rest.first(UsbMuxChannel::headerSize));
        rest = rest.sliced(UsbMuxChannel::headerSize);
        if (!length)
            break;
        FUZZ_EXPECT(*length >= UsbMuxChannel::minMessageLength - UsbMuxChannel::headerSize);
        FUZZ_EXPECT(*length <= UsbMuxChannel::maxMessageLength - UsbMuxChannel::headerSize);
        if (rest.size() < qsizetype(*length))
            break;
        const std::optional<QVariantMap> message =
            decodePropertyListDictionary(rest.first(*length).toByteArray());
        rest = rest.sliced(*length);
        if (message)
            FUZZ_EXPECT(depthOf(*message) <= maxPropertyListDepth + 1);
    }
    return 0;
}
