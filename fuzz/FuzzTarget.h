#pragma once

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput (and
// LLVMFuzzerInitialize when it needs setting up); built with libFuzzer it is a
// fuzzer, built without it ReplayMain.cpp runs it over files (the corpus and
// its seeds) in the ordinary test suite.
//
// Each target calls quietQtMessages() from its LLVMFuzzerInitialize.
//
// A target reports a fault by crashing: a failed expectation ends in qFatal,
// which libFuzzer and the sanitizers record with the input that caused it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Fails the run when `condition` does not hold.
#define FUZZ_EXPECT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition))                                                                          \
            qFatal("expectation failed: %s (%s:%d)", #condition, __FILE__, __LINE__);              \
    } while (false)

namespace vostrel::fuzz {

// The input without a copy; valid during the call.
inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Qt's warnings about bad input (libpng's complaints and the like) would
// flood the output and slow the fuzzer down; fatal messages still end the run.
inline void quietQtMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

} // namespace vostrel::fuzz
