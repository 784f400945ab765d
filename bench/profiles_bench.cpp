// Loading a database of 200 vendors x 50 devices (each profile.h about 40 lines) against
// reading the same files with a plain read loop; selecting devices with ten criteria over the
// 10,000 devices against the same tests written as a plain loop over std::string.
#include "RatioReporter.h"
#include "ScratchDir.h"

#include <benchmark/benchmark.h>

#include "profiles/ProfileDatabase.h"
#include "profiles/Selection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

// Names run from Vendor0 to Vendor199 and Device0 to Device49, so the Vendor999 and Device999 that
// the criteria exclude match nothing. Raising either count to 1000 would break that.
constexpr int kVendors = 200;
constexpr int kDevicesPerVendor = 50;
// The header loop in Database indexes this with a literal 12 and kConstants with a literal 10, so
// a change in either array's length has to be made there too. NONE must stay out of both: the
// criteria use it as the name no device has.
const char* const kFeatures[] = {"SOUND_MIDI",
                                 "SOUND_WAV",
                                 "CAMERA",
                                 "BLUETOOTH",
                                 "TOUCH",
                                 "VIBRA",
                                 "GRAPHICS3D",
                                 "JSR75",
                                 "JSR82",
                                 "JSR184",
                                 "SMS",
                                 "MMS"};
const char* const kConstants[] = {"SCREENSIZE_X",
                                  "SCREENSIZE_Y",
                                  "HEAP",
                                  "JAR",
                                  "DEPTH",
                                  "CANVAS_X",
                                  "CANVAS_Y",
                                  "RMS",
                                  "THREADS",
                                  "FPS"};

// The generated files on disk, the list of them and one loaded copy. The load benchmarks use the
// files, the select benchmarks the loaded copy, and none of them changes either.
struct Database {
    Bench::ScratchDir dir;
    std::string root;
    std::vector<std::string> files; // every file a load reads, for the reference
    std::vector<bool> isProfile;    // by files' index: a device's profile.h
    Brenn::ProfileDatabase loaded;

    Database() {
        root = dir.path + "/vendors";
        mkdir(root.c_str(), 0755);
        std::string definitions;
        // Each line maps a macro to the description the criteria use: VL_PROF_SUPPORT_CAMERA
        // becomes Feature/CAMERA. For constants the criteria's name includes the unit, as in
        // "Constant/HEAP,units".
        for (const char* f : kFeatures)
            definitions += std::string("VL_PROF_SUPPORT_") + f + ",Feature/" + f + "\n";
        definitions += "VL_PROF_BUG_ALPHA,Bug/Alpha\nVL_PROF_BUG_SLOWIO,Bug/Slow IO\n";
        for (const char* c : kConstants)
            definitions += std::string("VL_PROF_CONST_") + c + ",Constant/" + c + ",units\n";
        Bench::writeFile(root + "/definitions.txt", definitions);
        files.push_back(root + "/definitions.txt");
        isProfile.push_back(false);
        for (int v = 0; v < kVendors; ++v) {
            std::string vendor = root + "/Vendor" + std::to_string(v);
            mkdir(vendor.c_str(), 0755);
            for (int d = 0; d < kDevicesPerVendor; ++d) {
                std::string device = vendor + "/Device" + std::to_string(d);
                mkdir(device.c_str(), 0755);
                Bench::writeFile(device + "/runtime.txt",
                                 "profiles\\runtimes\\" + std::to_string(d % 3 + 1) + "\n");
                std::string header = "/* profile */\n#ifndef P_H\n#define P_H\n\n";
                // Leaves out every fourth feature, shifted by the device number, so that
                // neighbouring devices differ while each still defines nine of the twelve. Device0
                // lacks f = 0, 4 and 8: SOUND_MIDI, TOUCH and JSR82 become "// no" lines.
                for (int f = 0; f < 12; ++f)
                    header += std::string(((f + d) % 4) ? "#define VL_PROF_SUPPORT_" : "// no ") +
                              kFeatures[f] + "\n";
                // Defined for every device, while VL_PROF_BUG_SLOWIO is defined for none; the
                // criteria on Bug/Alpha and Bug/Slow IO rely on both.
                header += "#define VL_PROF_BUG_ALPHA\n\n";
                // Values stay within 100 to 499, which keeps every device inside the criteria's
                // limits (above 50, below 1000, not 7, above 0). For example HEAP (c = 2) of
                // Device5 is 100 + (74 + 55) % 400 = 229.
                for (int c = 0; c < 10; ++c)
                    header += std::string("#define VL_PROF_CONST_") + kConstants[c] + " " +
                              std::to_string(100 + (c * 37 + d * 11) % 400) + "\n";
                // Brings the header to 40 lines: 4 at the top, 12 features, 2 for the bug, 10
                // constants, these 10 and 2 at the end.
                for (int i = 0; i < 10; ++i)
                    header += "/* padding comment line " + std::to_string(i) + " */\n";
                header += "\n#endif\n";
                Bench::writeFile(device + "/profile.h", header);
                files.push_back(device + "/runtime.txt");
                files.push_back(device + "/profile.h");
                // Must grow in step with files, in the same order: false for runtime.txt, true for
                // profile.h.
                isProfile.insert(isProfile.end(), {false, true});
            }
        }
        if (!loaded.load(root.c_str()))
            std::exit(1);
    }
};

// Built on the first call and shared from then on. It is a plain pointer, so main decides when the
// database goes; no call may follow that delete.
Database& database() {
    static Database* db = new Database();
    return *db;
}

void ReadFilesReference(benchmark::State& state) {
    Database& db = database();
    char buffer[16384];
    double profiles = 0;
    for (auto _ : state) {
        size_t total = 0;
        profiles = 0;
        for (size_t i = 0; i < db.files.size(); ++i) {
            int fd = open(db.files[i].c_str(), O_RDONLY);
            // The first count is kept apart because got has dropped to 0 or below by the time the
            // loop ends. A file that can't be opened makes read return -1, so it adds nothing to
            // total and isn't counted as a profile.
            ssize_t got, first = read(fd, buffer, sizeof buffer);
            for (got = first; got > 0; got = read(fd, buffer, sizeof buffer))
                total += static_cast<size_t>(got);
            close(fd);
            profiles += db.isProfile[i] && first > 0;
        }
        benchmark::DoNotOptimize(total);
    }
    // The count is reset on each pass, so this is one pass's figure, 10,000 when every profile.h
    // was read, and not a sum over iterations.
    Bench::countWork(state, "devices", profiles);
}
BENCHMARK(ReadFilesReference)->Name("load/reference")->Unit(benchmark::kMillisecond);

void LoadDatabase(benchmark::State& state) {
    Database& db = database();
    double devices = 0;
    for (auto _ : state) {
        // Declared inside the loop so that each pass loads into an empty database; its destruction
        // and the device count below are therefore part of the measured time.
        Brenn::ProfileDatabase fresh;
        if (!fresh.load(db.root.c_str()))
            state.SkipWithError("load failed");
        devices = 0;
        for (const Brenn::Vendor* vendor : fresh.vendors())
            devices += vendor->getDevices().size();
    }
    Bench::countWork(state, "devices", devices);
}
BENCHMARK(LoadDatabase)->Name("load/ours")->Unit(benchmark::kMillisecond);

// Ten criteria that every device passes, so each one is evaluated on every device.
struct Criteria {
    // Criteria owns these objects and deletes them in its destructor, so it has to outlive every
    // selectDevices call that is given the list.
    VLUtil::Vector<Brenn::Criterion*> list;
    Criteria() {
        list.add(new Brenn::Has("Bug/Alpha"));
        list.add(new Brenn::Lacks("Feature/NONE"));
        // The flag picks what the name is compared with: true the vendor, false the device, as the
        // plain loop's two name tests mirror.
        list.add(new Brenn::Not(true, "Vendor999"));
        list.add(new Brenn::Not(false, "Device999"));
        list.add(new Brenn::Constant(Brenn::GT, "Constant/SCREENSIZE_X,units", 50, false));
        list.add(new Brenn::Constant(Brenn::LT, "Constant/DEPTH,units", 1000, false));
        list.add(new Brenn::Constant(Brenn::NE, "Constant/FPS,units", 7, false));
        // No device has this constant. The last argument says whether a device without it passes,
        // so true is needed here for all devices to be selected.
        list.add(new Brenn::Constant(Brenn::GT, "Constant/NONE,units", 5, true));
        list.add(new Brenn::Lacks("Bug/Slow IO"));
        list.add(new Brenn::Constant(Brenn::GT, "Constant/HEAP,units", 0, false));
    }
    ~Criteria() {
        for (Brenn::Criterion* criterion : list)
            delete criterion;
    }
};

void SelectDevices(benchmark::State& state) {
    Database& db = database();
    Criteria criteria;
    size_t selected = 0;
    for (auto _ : state) {
        VLUtil::Vector<Brenn::Device*> devices = Brenn::selectDevices(db.loaded, criteria.list);
        selected = static_cast<size_t>(devices.size());
        benchmark::DoNotOptimize(devices.data());
    }
    if (selected != static_cast<size_t>(kVendors * kDevicesPerVendor))
        state.SkipWithError("every device should pass");
    Bench::countWork(state, "selected", static_cast<double>(selected));
    // Rate and invert together give time per evaluation: one iteration makes 200 x 50 x 10 =
    // 100,000 of them, so an iteration of 2 ms shows as 20 ns. The 10 is the number of criteria
    // and must follow the list in Criteria.
    state.counters["per_device_criterion"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kVendors * kDevicesPerVendor * 10,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(SelectDevices)->Name("select/ours")->Unit(benchmark::kMicrosecond);

// The same ten tests over plain std::string copies of the devices' data.
void SelectReference(benchmark::State& state) {
    Database& db = database();
    struct Plain {
        std::string vendor, name;
        std::vector<std::string> features;
        std::vector<std::pair<std::string, int>> constants;
    };
    // Filled before the timed loop, so that copying the strings doesn't count against the
    // reference.
    std::vector<Plain> devices;
    for (const Brenn::Vendor* vendor : db.loaded.vendors()) {
        for (const Brenn::Device* device : vendor->getDevices()) {
            Plain plain{vendor->getName().c_str(), device->getName().c_str(), {}, {}};
            for (const VLUtil::String& f : device->getFeatures())
                plain.features.emplace_back(f.c_str());
            for (const Brenn::DeviceConstant* c : device->getConstants())
                plain.constants.emplace_back(c->description.c_str(), c->value);
            devices.push_back(std::move(plain));
        }
    }
    auto has = [](const Plain& d, const std::string& f) {
        for (const std::string& x : d.features)
            if (x == f)
                return true;
        return false;
    };
    // Returns -1 for a constant the device lacks, which works as a marker because the generated
    // values are never negative.
    auto value = [](const Plain& d, const std::string& c) {
        for (const auto& [name, v] : d.constants)
            if (name == c)
                return v;
        return -1;
    };
    const std::string alpha = "Bug/Alpha", none = "Feature/NONE", slow = "Bug/Slow IO",
                      x = "Constant/SCREENSIZE_X,units", depth = "Constant/DEPTH,units",
                      fps = "Constant/FPS,units", missing = "Constant/NONE,units",
                      heap = "Constant/HEAP,units", v999 = "Vendor999", d999 = "Device999";
    size_t count = 0;
    for (auto _ : state) {
        std::vector<const Plain*> selected;
        for (const Plain& d : devices) {
            int v;
            // The tests come in the order of the list in Criteria and must be changed together
            // with it. Each comma expression stores the value, then tests it: a missing constant
            // fails the device, except for Constant/NONE, where -1 gives true.
            if (has(d, alpha) && !has(d, none) && d.vendor != v999 && d.name != d999 &&
                (v = value(d, x), v < 0 ? false : v > 50) &&
                (v = value(d, depth), v < 0 ? false : v < 1000) &&
                (v = value(d, fps), v < 0 ? false : v != 7) &&
                (v = value(d, missing), v < 0 ? true : v > 5) && !has(d, slow) &&
                (v = value(d, heap), v < 0 ? false : v > 0))
                selected.push_back(&d);
        }
        benchmark::DoNotOptimize(selected.data());
        count = selected.size();
    }
    Bench::countWork(state, "selected", static_cast<double>(count));
}
BENCHMARK(SelectReference)->Name("select/reference")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::printf("Generating 200 vendors x 50 devices...\n");
    // Generates and loads everything up front, right after the message that announces it, instead
    // of inside the first benchmark that runs.
    database();
    // select/ours reports per_device_criterion: the time of one criterion on one device (goal
    // under 1 us); its ratio to the plain loop has no goal.
    int result = Bench::runWithRatios(argc, argv, {{"load", 1.5}});
    // Has to wait until the run is over, since every benchmark works on this object; the result is
    // kept in a variable so that the delete can come before the return.
    delete &database();
    return result;
}
