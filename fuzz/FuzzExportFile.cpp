// The export-file decoder of an import: the profiles it takes and leaves out,
// and the pictures it carries with their checks. A profile that is taken
// passes the import's own checks and goes through what the program does
// with profiles from outside.

#include "FuzzTarget.h"
#include "ProfileChecks.h"

#include "model/KeyPictureStore.h"

using namespace vostrel;
using namespace vostrel::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vostrel::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    QList<ProfileStore::LeftOut> leftOut;
    try {
        const QList<KeypadProfile> profiles = ProfileStore::decodeExportProfiles(bytes, &leftOut);
        FUZZ_EXPECT(!profiles.isEmpty());
        for (const KeypadProfile& profile : profiles) {
            FUZZ_EXPECT(!ProfileStore::importRefusal(profile));
            exerciseProfile(profile);
        }
    } catch (const ProfileStore::ImportError& error) {
        FUZZ_EXPECT(!error.text().isEmpty());
    }
    for (const ProfileStore::LeftOut& left : std::as_const(leftOut))
        FUZZ_EXPECT(!left.reason.isEmpty());

    const QHash<QString, QByteArray> pictures = ProfileStore::decodeExportImages(bytes);
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        const KeyPictureStore::PictureCheck check = KeyPictureStore::checkPicture(
            it.key(), it.value(), KeyPictureStore::IdentifierMatch::ignoringCase);
        if (check != KeyPictureStore::PictureCheck::acceptable)
            FUZZ_EXPECT(!KeyPictureStore::refusalText(check).isEmpty());
    }
    return 0;
}
