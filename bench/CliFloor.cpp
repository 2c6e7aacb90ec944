// The floor under tessary-cli's start: a program that loads the same shared libraries (Qt Core, libcurl and
// everything it pulls in, expat), makes the same application object and exits. bench/cli-bench runs it beside
// the real commands, so that what the libraries cost to load is not mistaken for work of our own.
#include <QCoreApplication>

#include <curl/curl.h>
#include <expat.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Never true; the calls keep the linker from dropping libraries that nothing else here uses.
    if (argc > 1000) {
        return int(curl_version()[0]) + int(XML_ExpatVersion()[0]);
    }
    return 0;
}
