// Reads a settings file as the program does at start: the user defaults store, then every setting from it.
// The file lives in a temporary folder of this program's own, emptied after each input (a file that does not
// parse is moved aside next to it). The store logs such files; the log is off here.
#include "app/SettingsStore.h"
#include "core/Settings.h"
#include "fuzz/FuzzInput.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

QTemporaryDir* folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(u"org.tessary.Tessary2.*=false"_s);
    folder = new QTemporaryDir();
    tessary::fuzz::check(folder->isValid());
    // Removed at exit, also when the fuzzer stops after a time limit.
    std::atexit([] { delete folder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = folder->filePath(u"settings.json"_s);
    {
        QFile file(path);
        tessary::fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tessary::fuzz::check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    {
        tessary::UserDefaults defaults(path);
        const tessary::Settings settings = tessary::SettingsStore(defaults).load();
        // Reading writes nothing: the store must not have replaced a file it could read.
        tessary::fuzz::check(settings == tessary::SettingsStore(defaults).load());
    }
    QDir dir(folder->path());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        dir.remove(name);
    }
    return 0;
}
