// The profile decoder, as it reads a single profile and the library file
// (profiles.json) that holds them all; each decoded profile goes through what
// the program does with profiles from outside.

#include "FuzzTarget.h"
#include "ProfileChecks.h"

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
    try {
        exerciseProfile(decodeDocument<KeypadProfile>(document));
    } catch (const DecodingError& error) {
        FUZZ_EXPECT(!error.message().isEmpty());
    }
    try {
        const ProfileStore::Library library = decodeDocument<ProfileStore::Library>(document);
        const QByteArray written = encodeDocument(library, JsonFormat::indented);
        FUZZ_EXPECT(decodeDocument<ProfileStore::Library>(written) == library);
        exerciseProfile(library.defaultProfile);
        for (const KeypadProfile& profile : library.appProfiles)
            exerciseProfile(profile);
    } catch (const DecodingError& error) {
        FUZZ_EXPECT(!error.message().isEmpty());
    }
    return 0;
}
