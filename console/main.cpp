// vlbuild: builds a project file without a window, for scripts and CI. Everything the build
// prints (each command, all tool output, failures) goes to standard output as it happens; the
// exit status is the build result.
#include "config/ConsoleExecutor.h"
#include "platform/Path.h"
#include "project/ProjectManager.h"
#include "util/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kUsageError = 64;

void usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: vlbuild [--devices] PROJECT.vlp\n"
                 "Builds the project with the kit named by VELORADIR and packages it for the\n"
                 "devices it selects.\n"
                 "  --devices  list the devices the project selects (vendor, device, runtime)\n"
                 "             instead of building\n"
                 "Exit status: 0 when the build succeeded, 1 when the file holds no project,\n"
                 "otherwise the failing step's result (low 8 bits); %d for a usage error.\n",
                 kUsageError);
}

} // namespace

int main(int argc, char** argv) {
    bool listDevices = false;
    const char* projectFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--devices") == 0) {
            listDevices = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        } else if (argv[i][0] == '-' || projectFile != nullptr) {
            usage(stderr);
            return kUsageError;
        } else {
            projectFile = argv[i];
        }
    }
    if (projectFile == nullptr) {
        usage(stderr);
        return kUsageError;
    }
    if (VLUtil::getEnv("VELORADIR").isEmpty()) {
        std::fprintf(stderr, "vlbuild: VELORADIR is not set; it must name the kit's folder\n");
        return kUsageError;
    }
    // The build makes the project folder current, so a kit named relative to where vlbuild was
    // started must be made absolute first.
    std::string kit = Platform::absolutePath(VLUtil::getEnv("VELORADIR").c_str());
    setenv("VELORADIR", kit.c_str(), 1);
    std::string path = Platform::absolutePath(projectFile);

    Brenn::ConsoleExecutor executor;
    ProjectManager manager(&executor);
    if (!manager.openProject(path.c_str())) {
        std::printf("vlbuild: %s holds no project\n", path.c_str());
        std::fflush(stdout);
        return 1;
    }
    if (listDevices) {
        VLUtil::Vector<Brenn::Device*> devices = manager.selectDevices();
        std::printf("%d devices\n", devices.size());
        for (const Brenn::Device* device : devices) {
            std::printf("%s\t%s\t%s\n",
                        device->getVendor()->getName().c_str(),
                        device->getName().c_str(),
                        device->getRuntime().c_str());
        }
        std::fflush(stdout);
        return 0;
    }
    int32_t result = manager.build();
    if (result == 0)
        executor.print("Build complete!");
    else
        executor.print("Build error (result " + VLUtil::integerToString(result) + ")");
    std::fflush(stdout);
    return result;
}
