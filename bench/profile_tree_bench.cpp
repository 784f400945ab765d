// The window's profile tree over a generated database of 200 vendors x 50 devices (a project
// without criteria, so all 10,000 devices are listed, each vendor with its icon): a rebuild by
// Buildtool::buildProfileTree against filling a QTreeWidget with the same 10,200 items and
// icons in a plain loop. Both sides count the vendors, devices and icons in the tree they made,
// and must agree. Runs on Qt's offscreen platform.
#include "RatioReporter.h"
#include "ScratchDir.h"

#include <benchmark/benchmark.h>

#include "Buildtool.h"
#include "QtText.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kVendors = 200;
constexpr int kDevicesPerVendor = 50;

void makeIcon(const std::string& path, int hue) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(hue % 360, 200, 220));
    if (!image.save(QString::fromStdString(path))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A kit of its own: the configuration (no update checks), the window's two phone icons, the
// generated database and a project without criteria.
struct Kit {
    Bench::ScratchDir dir;
    std::string project;

    Kit() {
        namespace fs = std::filesystem;
        std::string vendors = dir.path + "/profiles/vendors";
        fs::create_directories(vendors);
        fs::create_directories(dir.path + "/bin/gfx");
        fs::create_directories(dir.path + "/projects/P");
        Bench::writeFile(dir.path + "/bin/config.xml",
                         "<Config version=\"1\">\n<Property name=\"autoUpdates\" "
                         "value=\"false\"/>\n</Config>\n");
        makeIcon(dir.path + "/bin/gfx/phone.png", 200);
        makeIcon(dir.path + "/bin/gfx/phoneTarget.png", 20);
        Bench::writeFile(vendors + "/definitions.txt",
                         "VL_PROF_SUPPORT_CAMERA,Camera\n"
                         "VL_PROF_CONST_SCREENSIZE_X,ScreenSize/X,pixels\n"
                         "VL_PROF_CONST_SCREENSIZE_Y,ScreenSize/Y,pixels\n");
        // Made in reverse order, so that the tree has real sorting to do.
        for (int v = kVendors - 1; v >= 0; --v) {
            std::string vendor = vendors + "/Vendor" + std::to_string(v);
            fs::create_directories(vendor);
            makeIcon(vendor + "/icon.png", v);
            for (int d = kDevicesPerVendor - 1; d >= 0; --d) {
                std::string device = vendor + "/Device" + std::to_string(d);
                mkdir(device.c_str(), 0755);
                Bench::writeFile(device + "/runtime.txt", "profiles\\runtimes\\1\n");
                Bench::writeFile(device + "/profile.h",
                                 "#define VL_PROF_SUPPORT_CAMERA\n"
                                 "#define VL_PROF_CONST_SCREENSIZE_X " +
                                     std::to_string(128 + d) +
                                     "\n#define VL_PROF_CONST_SCREENSIZE_Y 160\n");
            }
        }
        project = dir.path + "/projects/P/P.vlp";
        Bench::writeFile(project,
                         "<Project name=\"P\">\n<Configuration>\n<Property name=\"configType\" "
                         "value=\"app\"/>\n</Configuration>\n</Project>\n");
        setenv("VELORADIR", dir.path.c_str(), 1);
        setenv("VELORA_SERVICE_HOST", "127.0.0.1:9", 1);
        QDir::setCurrent(QString::fromStdString(dir.path + "/bin"));
    }
};

// The window's trace lines would flood the table: standard output goes to /dev/null while a
// benchmark loop runs.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }

private:
    int saved;
};

struct Fixture {
    Kit kit;
    std::unique_ptr<Buildtool> window;
    Fixture() {
        QuietStdout quiet;
        window = std::make_unique<Buildtool>(kit.project.c_str());
    }
};

Fixture& fixture() {
    static Fixture* made = new Fixture();
    return *made;
}

// What a tree holds, counted the same way for both sides.
void countTree(benchmark::State& state, const QTreeWidget& tree) {
    double devices = 0, icons = 0;
    for (int v = 0; v < tree.topLevelItemCount(); ++v) {
        const QTreeWidgetItem* vendor = tree.topLevelItem(v);
        icons += !vendor->icon(0).isNull();
        devices += vendor->childCount();
        for (int d = 0; d < vendor->childCount(); ++d)
            icons += !vendor->child(d)->icon(0).isNull();
    }
    Bench::countWork(state, "vendors", tree.topLevelItemCount());
    Bench::countWork(state, "devices", devices);
    Bench::countWork(state, "icons", icons);
}

void BuildProfileTree(benchmark::State& state) {
    Buildtool& window = *fixture().window;
    auto* tree = window.findChild<QTreeWidget*>("profileTree");
    {
        QuietStdout quiet;
        for (auto _ : state)
            window.buildProfileTree();
    }
    // The reference fills from the same database, so this one also catches a database that
    // lost devices.
    int items = tree->topLevelItemCount();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        items += tree->topLevelItem(i)->childCount();
    if (items != kVendors * (kDevicesPerVendor + 1))
        state.SkipWithError("the tree does not hold every device");
    countTree(state, *tree);
}
BENCHMARK(BuildProfileTree)->Name("profile_tree/ours")->Unit(benchmark::kMillisecond);

// The plain loop: the same vendors, devices and icons straight into a tree of the same look.
void FillTreeReference(benchmark::State& state) {
    Buildtool& window = *fixture().window;
    const Brenn::ProfileDatabase& database = window.projectManager().getProfileDatabase();
    QTreeWidget tree;
    tree.setIconSize(QSize(32, 32));
    tree.setIndentation(40);
    tree.setHeaderLabel("Devices");
    QIcon phone("gfx/phone.png");
    std::vector<QIcon> vendorIcons;
    for (const Brenn::Vendor* vendor : database.vendors())
        vendorIcons.emplace_back(toQString(vendor->getIconPath()));
    for (auto _ : state) {
        tree.clear();
        int v = 0;
        for (const Brenn::Vendor* vendor : database.vendors()) {
            auto* vendorItem =
                new QTreeWidgetItem(&tree, QStringList(toQString(vendor->getName())));
            vendorItem->setIcon(0, vendorIcons[v++]);
            for (const Brenn::Device* device : vendor->getDevices()) {
                auto* item =
                    new QTreeWidgetItem(vendorItem, QStringList(toQString(device->getName())));
                item->setIcon(0, phone);
            }
        }
    }
    countTree(state, tree);
}
BENCHMARK(FillTreeReference)->Name("profile_tree/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return Bench::runWithRatios(argc, argv, {{"profile_tree", 1.5}});
}
