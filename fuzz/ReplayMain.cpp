// Runs a fuzz target over files without libFuzzer: each argument is a file or
// a folder whose files are all run, in name order. Missing folders are
// skipped. Any fault ends the program as it would end the fuzzer.

#include "FuzzTarget.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

bool runFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                           size_t(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int runs = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QFile::decodeName(argv[i]);
        const QFileInfo info(argument);
        if (!info.exists())
            continue;
        if (!info.isDir()) {
            ok = runFile(argument) && ok;
            ++runs;
            continue;
        }
        QStringList files;
        QDirIterator it(argument, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        for (const QString& path : std::as_const(files)) {
            ok = runFile(path) && ok;
            ++runs;
        }
    }
    std::printf("%d inputs run\n", runs);
    return ok ? 0 : 1;
}
