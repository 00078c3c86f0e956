// What the dialog system costs a player: the interface configuration's load
// during the start (a generated interface of 200 dialogs in four group files,
// 10 of them parsed at load), beside tinyxml2 parsing the same files, so
// that the cost of the dialog system's own bookkeeping shows.
//
// Sections: the generated interface, the configuration's load.

#include "classes/client/dialogsystem/dialog_system.h"
#include "engine/platform/file_utils.h"

#include <tinyxml2.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// --- the generated interface

constexpr int kDialogCount = 200;
constexpr int kGroupCount = 4;
constexpr int kAutoLoadEvery = kDialogCount / 10;
constexpr int kTextCount = 500;
constexpr const char* kRootDir = "ui/dialogs/";

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string dialogName(int i) {
    return "Dialog" + std::to_string(i);
}

std::string layout(int i) {
    std::string text = "<" + dialogName(i) + " X=\"100\" Y=\"100\" W=\"300\" H=\"200\">";
    for (int item = 0; item < 10; ++item) {
        text += "<Item Name=\"Item" + std::to_string(item) + "\" X=\"110\" Y=\"" + std::to_string(110 + item * 15) +
                "\" W=\"280\" H=\"12\"/>";
    }
    return text + "</" + dialogName(i) + ">";
}

std::string groupFile(int group) {
    std::string text = "<DialogsInfo>";
    for (int i = group; i < kDialogCount; i += kGroupCount) {
        const char* autoLoad = i % kAutoLoadEvery == 0 ? " AutoLoad=\"1\"" : "";
        text += "<" + dialogName(i) + " Id=\"" + std::to_string(1000 + i * 100) + "\"" + autoLoad +
                "><NameFileDialog Value=\"" + dialogName(i) + ".xml\"/><Info Value=\"a generated dialog\"/></" +
                dialogName(i) + ">";
    }
    return text + "</DialogsInfo>";
}

std::string uiFile() {
    std::string text = "<Dialogs RootDir=\"" + std::string(kRootDir) + "\">";
    for (int group = 0; group < kGroupCount; ++group) {
        text += "<GroupDialogs Name=\"Group" + std::to_string(group) + "\"><NameFileInfo Value=\"group" +
                std::to_string(group) + ".xml\"/></GroupDialogs>";
    }
    text += "</Dialogs><Shaders>";
    for (int i = 0; i < 100; ++i) {
        text += "<Resource Name=\"interface/picture" + std::to_string(i) + "\"/>";
    }
    return text + "</Shaders><Sounds><Resource Name=\"click\"/></Sounds>";
}

std::string localizationFile() {
    std::string text = "<Localization>";
    for (int i = 0; i < kTextCount; ++i) {
        text += "<Text Key=\"text_" + std::to_string(i) + "\" Value=\"Text number " + std::to_string(i) + "\"/>";
    }
    return text + "</Localization>";
}

// The interface in a folder of this process, removed at exit; the folder
// with a final "/".
char interfaceFolder[] = "/tmp/dialog-passes-bench-XXXXXX";
std::vector<std::string> writtenFiles;

void removeInterface() {
    for (auto file = writtenFiles.rbegin(); file != writtenFiles.rend(); ++file) {
        std::remove(file->c_str());
    }
    rmdir(interfaceFolder);
}

bool writeInterfaceFile(const std::string& folder, const std::string& name, const std::string& text) {
    writtenFiles.push_back(folder + name);
    return writeFile(folder + name, text);
}

const std::string& Interface() {
    static const std::string folder = [] {
        if (mkdtemp(interfaceFolder) == nullptr) {
            return std::string();
        }
        std::atexit(removeInterface);
        const std::string base = std::string(interfaceFolder) + "/";
        bool written = true;
        for (const char* sub : {"ui", "ui/dialogs", "ui/localization"}) {
            written = written && mkdir((base + sub).c_str(), 0755) == 0;
            writtenFiles.push_back(base + sub);
        }
        written = written && writeInterfaceFile(base, "ui/ui.xml", uiFile()) &&
                  writeInterfaceFile(base, "ui/localization/en.xml", localizationFile());
        for (int group = 0; group < kGroupCount; ++group) {
            written = written &&
                      writeInterfaceFile(base + kRootDir, "group" + std::to_string(group) + ".xml", groupFile(group));
        }
        for (int i = 0; i < kDialogCount; ++i) {
            written = written && writeInterfaceFile(base + kRootDir, dialogName(i) + ".xml", layout(i));
        }
        return written ? base : std::string();
    }();
    return folder;
}

// --- the configuration's load

void BM_LoadConfig(benchmark::State& state) {
    const std::string& folder = Interface();
    if (folder.empty()) {
        state.SkipWithError("cannot write the interface");
        return;
    }
    engine::FileUtils::getInstance()->setSearchPaths({folder});
    DialogClientServices client;
    client.getLanguageCode = [] { return std::string("en"); };
    client.isUiEditorMode = [] { return false; };
    client.isWinterSeason = [] { return false; };
    for (auto _ : state) {
        DialogSystem dialogs;
        dialogs.SetClientServices(client);
        const bool loaded = dialogs.LoadConfig(folder + "ui/ui.xml");
        benchmark::DoNotOptimize(loaded);
        if (!loaded) {
            state.SkipWithError("the configuration did not load");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDialogCount);
}
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMillisecond);

// The same files through tinyxml2 alone: every file the load reads, parsed
// once, and the entries walked.
void BM_RawTinyxml2Parse(benchmark::State& state) {
    const std::string& folder = Interface();
    if (folder.empty()) {
        state.SkipWithError("cannot write the interface");
        return;
    }
    std::vector<std::string> paths{folder + "ui/ui.xml", folder + "ui/localization/en.xml"};
    for (int group = 0; group < kGroupCount; ++group) {
        paths.push_back(folder + kRootDir + "group" + std::to_string(group) + ".xml");
    }
    for (int i = 0; i < kDialogCount; i += kAutoLoadEvery) {
        paths.push_back(folder + kRootDir + dialogName(i) + ".xml");
    }
    for (auto _ : state) {
        std::size_t elements = 0;
        for (const std::string& path : paths) {
            tinyxml2::XMLDocument document;
            document.LoadFile(path.c_str());
            for (const tinyxml2::XMLElement* top = document.FirstChildElement(); top != nullptr;
                 top = top->NextSiblingElement()) {
                for (const tinyxml2::XMLElement* entry = top->FirstChildElement(); entry != nullptr;
                     entry = entry->NextSiblingElement()) {
                    ++elements;
                }
            }
        }
        benchmark::DoNotOptimize(elements);
    }
    state.SetItemsProcessed(state.iterations() * kDialogCount);
}
BENCHMARK(BM_RawTinyxml2Parse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
