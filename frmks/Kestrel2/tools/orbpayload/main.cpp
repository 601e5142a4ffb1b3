// orbpayload: prepares a scratch system root for a trial install: a maker key the root trusts, a test driver payload packed into a copy of orbinstaller, and that copy signed.
#include "PayloadArchiveWriter.h"

#include "platform/System/CodeSigning.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef ORBINSTALLER_EXECUTABLE
#define ORBINSTALLER_EXECUTABLE ""
#endif

extern char** environ;

#ifndef TONARA_VERSION
#define TONARA_VERSION "1.0.0"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = R"(Usage: orbpayload ROOT [OUTPUT]

Prepares the scratch system root ROOT (made when missing, never "/") for a trial
install: a fresh maker key whose public half goes to
ROOT/etc/tonara/code-signing/anchors/maker.pem (the private half is never written),
a test driver whose orbconfig appends each call's argument to ROOT/orbconfig.log,
packed into a copy of orbinstaller at OUTPUT (ROOT/opt/orbinstaller when not given)
and signed there by the maker's key. Then, as root:
  TONARA_SYSTEM_ROOT=ROOT OUTPUT install
  TONARA_SYSTEM_ROOT=ROOT OUTPUT uninstall
)";

constexpr const char* kTestDriverVersion = TONARA_VERSION;

int fail(const std::string& message)
{
    std::cerr << "orbpayload: " << message << "\n";
    return 1;
}

std::string pemOf(EVP_PKEY* key, bool isPrivate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    const int written = isPrivate ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                                  : PEM_write_bio_PUBKEY(bio.get(), key);
    if (written != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length));
}

bool writeFile(const fs::path& path, const std::string& contents, fs::perms permissions)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), std::streamsize(contents.size()));
    file.close();
    if (!file)
        return false;
    fs::permissions(path, permissions, error);
    return !error;
}

// objcopy run directly, no shell between: the paths are the user's and go as they are.
bool addPayloadSection(const std::string& installer, const std::string& payload, const std::string& information, const std::string& output,
    std::string& failure)
{
    std::vector<std::string> arguments {"objcopy", "--add-section", "__ksdriver=" + payload, "--add-section", "__info_plist=" + information,
        installer, output};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int spawned = posix_spawnp(&child, "objcopy", nullptr, nullptr, argv.data(), environ); spawned != 0) {
        failure = std::string("cannot run objcopy: ") + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = "objcopy could not add the payload to \"" + installer + "\"";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (arguments.empty() || arguments.size() > 2 || arguments[0].empty() || (arguments.size() == 2 && arguments[1].empty())) {
        std::cerr << "orbpayload: "
                  << (arguments.empty()       ? "no system root given"
                         : arguments.size() > 2 ? "a system root and an output only"
                                                : "an empty path names nothing")
                  << "; try --help\n";
        return 64;
    }
    std::error_code error;
    fs::create_directories(arguments[0], error);
    const fs::path root = fs::weakly_canonical(arguments[0], error);
    if (error || !fs::is_directory(root))
        return fail("cannot make the system root \"" + arguments[0] + "\"");
    if (root == root.root_path())
        return fail("the system root must be a scratch folder, not \"" + root.string() + "\"");
    const fs::path output = arguments.size() == 2 ? fs::absolute(arguments[1]) : root / "opt/orbinstaller";
    const std::string installer = ORBINSTALLER_EXECUTABLE;
    if (installer.empty() || !fs::is_regular_file(installer))
        return fail("no orbinstaller to pack at \"" + installer + "\"");

    // What the installer reads of a system: where drivers and their settings go, and the system's version.
    for (const char* folder : {"Library/Audio/Plug-Ins/HAL", "Library/Preferences/Audio"})
        fs::create_directories(root / folder, error);
    const fs::path version = root / "System/Library/CoreServices/SystemVersion.plist";
    if (!fs::exists(version)
        && !writeFile(version,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ProductVersion</key><string>15.1</string></dict></plist>\n",
            fs::perms(0644)))
        return fail("cannot write \"" + version.string() + "\"");

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    const std::string privatePEM = key ? pemOf(key.get(), true) : std::string();
    const std::string publicPEM = key ? pemOf(key.get(), false) : std::string();
    if (privatePEM.empty() || publicPEM.empty())
        return fail("cannot make a signing key");
    const fs::path anchor = root / "etc/tonara/code-signing/anchors/maker.pem";
    if (!writeFile(anchor, publicPEM, fs::perms(0644)))
        return fail("cannot write \"" + anchor.string() + "\"");

    // The driver carries the version the packed installer says it installs, so
    // that `version` shows what `install` put there.
    const std::string information = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>"
        + std::string(kTestDriverVersion) + "</string></dict></plist>\n";
    PayloadArchiveWriter driver;
    driver.enter("ORB.driver").enter("Contents").file("Info.plist", information, 0644).enter("Resources")
        .file("orbconfig", "#!/bin/sh\necho \"$1\" >> '" + (root / "orbconfig.log").string() + "'\n", 0755).leave().leave().leave();
    const std::vector<uint8_t> archive = driver.archive();
    const fs::path payload = output.parent_path() / (output.filename().string() + ".payload");
    const fs::path informationFile = output.parent_path() / (output.filename().string() + ".info.plist");
    if (!writeFile(payload, std::string(archive.begin(), archive.end()), fs::perms(0600)))
        return fail("cannot write \"" + payload.string() + "\"");
    if (!writeFile(informationFile, information, fs::perms(0600)))
        return fail("cannot write \"" + informationFile.string() + "\"");
    fs::remove(output, error);
    std::string failure;
    const bool packed = addPayloadSection(installer, payload.string(), informationFile.string(), output.string(), failure);
    fs::remove(payload, error);
    fs::remove(informationFile, error);
    if (!packed)
        return fail(failure);
    if (auto signature = platform::system::CodeSigning::sign(output.string(), "orbinstaller", KS_DEVELOPER_TEAM_ID, privatePEM); !signature)
        return fail(signature.error().message);
    std::cout << "system root " << root.string() << ": trusts " << anchor.string() << "\n"
              << "installer   " << output.string() << " (signed: " << platform::system::CodeSigning::signaturePath(output.string()) << ")\n";
    return 0;
}
