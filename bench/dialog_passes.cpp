// What the dialog system costs a player: the interface configuration's load
// during the start (a generated interface of 200 dialogs in four group files,
// 10 of them parsed at load), beside tinyxml2 parsing the same files, so
// that the cost of the dialog system's own bookkeeping shows.
//
// Then the passes and the input over a tree of 500 items (10 open dialogs of
// 50): one update pass, 1,000 cursor moves across the screen and 100 key
// presses that search every dialog's hot keys, beside a raw loop calling 500
// function pointers, a back-to-front scan of the same rectangles and a scan
// of the same hot keys.
//
// Sections: the generated interface, the configuration's load, the item
// tree, the update pass, the input.

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "engine/platform/file_utils.h"

#include <tinyxml2.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

// --- the item tree

constexpr int kTreeDialogs = 10;
constexpr int kItemsPerDialog = 50;
constexpr int kTreeItems = kTreeDialogs * kItemsPerDialog;
constexpr int kMoves = 1000;
constexpr int kKeyPresses = 100;
// Hot keys the items carry ("f1" to "f4"), and a key none of them has, so
// that every press searches every dialog.
constexpr const char* kHotKeys[] = {"f1", "f2", "f3", "f4"};
constexpr std::int32_t kUnboundKey = 100;
// The dialogs side by side in two rows of five, 160 x 300 units each, their
// 49 items in a 7 x 7 grid of 20-unit cells.
constexpr int kDialogWidth = 160;
constexpr int kDialogHeight = 300;
constexpr int kCell = 20;

std::string treeDialogName(int i) {
    return "Tree" + std::to_string(i);
}

std::string treeLayout(int i) {
    const int x = (i % 5) * kDialogWidth;
    const int y = (i / 5) * kDialogHeight;
    std::string text = "<" + treeDialogName(i) + " X=\"" + std::to_string(x) + "\" Y=\"" + std::to_string(y) +
                       "\" W=\"" + std::to_string(kDialogWidth) + "\" H=\"" + std::to_string(kDialogHeight) + "\">";
    for (int item = 1; item < kItemsPerDialog; ++item) {
        const int column = (item - 1) % 7;
        const int row = (item - 1) / 7;
        text += "<Item Name=\"Cell" + std::to_string(item) + "\" X=\"" + std::to_string(x + 5 + column * kCell) +
                "\" Y=\"" + std::to_string(y + 5 + row * kCell) + "\" W=\"18\" H=\"18\" Key=\"" + kHotKeys[item % 4] +
                "\"/>";
    }
    return text + "</" + treeDialogName(i) + ">";
}

// The tree's layouts beside the generated interface's; the folder with a
// final "/", empty when they cannot be written.
const std::string& TreeFolder() {
    static const std::string folder = [] {
        const std::string& base = Interface();
        bool written = !base.empty();
        for (int i = 0; written && i < kTreeDialogs; ++i) {
            written = writeInterfaceFile(base + kRootDir, treeDialogName(i) + ".xml", treeLayout(i));
        }
        return written ? base : std::string();
    }();
    return folder;
}

// A dialog system with the 10 dialogs open: 500 items.
std::unique_ptr<DialogSystem> OpenTree() {
    const std::string& folder = TreeFolder();
    if (folder.empty()) {
        return nullptr;
    }
    engine::FileUtils::getInstance()->setSearchPaths({folder});
    auto dialogs = std::make_unique<DialogSystem>();
    dialogs->SetDialogsRootDir(kRootDir);
    std::string table = "<DialogsInfo>";
    for (int i = 0; i < kTreeDialogs; ++i) {
        table += "<" + treeDialogName(i) + " Id=\"" + std::to_string(10000 + i * 100) + "\"><NameFileDialog Value=\"" +
                 treeDialogName(i) + ".xml\"/></" + treeDialogName(i) + ">";
    }
    table += "</DialogsInfo>";
    tinyxml2::XMLDocument document;
    if (document.Parse(table.c_str()) != tinyxml2::XML_SUCCESS) {
        return nullptr;
    }
    dialogs->LoadDialogsInfo(document.FirstChildElement(), 0);
    for (int i = 0; i < kTreeDialogs; ++i) {
        if (!dialogs->OpenDialog(treeDialogName(i).c_str())) {
            return nullptr;
        }
    }
    return dialogs->GetItems().size() == static_cast<std::size_t>(kTreeItems) ? std::move(dialogs) : nullptr;
}

// Cursor positions that sweep the screen in 1,000 steps, in pixels at scale 1.
std::vector<std::pair<std::int32_t, std::int32_t>> Sweep() {
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    for (int i = 0; i < kMoves; ++i) {
        points.emplace_back((i * 37) % 800, (i * 23) % 600);
    }
    return points;
}

// --- the update pass

void BM_UpdatePass(benchmark::State& state) {
    std::unique_ptr<DialogSystem> dialogs = OpenTree();
    if (!dialogs) {
        state.SkipWithError("cannot open the item tree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(dialogs->Update());
    }
    state.SetItemsProcessed(state.iterations() * kTreeItems);
}
BENCHMARK(BM_UpdatePass)->Unit(benchmark::kMicrosecond);

std::int32_t rawTick(DialogItem* item) {
    benchmark::DoNotOptimize(item);
    return 0;
}

// 500 calls through function pointers: what a pass of ticks cannot go below.
void BM_RawFunctionPointerLoop(benchmark::State& state) {
    std::vector<WorkLoopFunction> ticks(kTreeItems, rawTick);
    std::vector<DialogItem*> items(kTreeItems, nullptr);
    for (auto _ : state) {
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            ticks[i](items[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTreeItems);
}
BENCHMARK(BM_RawFunctionPointerLoop)->Unit(benchmark::kMicrosecond);

// --- the input

void BM_MouseMoves(benchmark::State& state) {
    std::unique_ptr<DialogSystem> dialogs = OpenTree();
    if (!dialogs) {
        state.SkipWithError("cannot open the item tree");
        return;
    }
    const auto points = Sweep();
    for (auto _ : state) {
        for (const auto& [x, y] : points) {
            dialogs->OnMouseMove(x, y);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_MouseMoves)->Unit(benchmark::kMicrosecond);

// The same rectangles scanned from the front for each of the same points.
void BM_RawBackToFrontScan(benchmark::State& state) {
    std::unique_ptr<DialogSystem> dialogs = OpenTree();
    if (!dialogs) {
        state.SkipWithError("cannot open the item tree");
        return;
    }
    struct Rect {
        float x, y, w, h;
    };
    std::vector<Rect> rects;
    for (const auto& item : dialogs->GetItems()) {
        rects.push_back({static_cast<float>(item->X), static_cast<float>(item->Y), static_cast<float>(item->W),
                         static_cast<float>(item->H)});
    }
    const auto points = Sweep();
    for (auto _ : state) {
        for (const auto& [x, y] : points) {
            const float px = static_cast<float>(x);
            const float py = static_cast<float>(y);
            std::size_t hit = rects.size();
            for (std::size_t i = rects.size(); i-- > 0;) {
                const Rect& r = rects[i];
                if (r.x <= px && px <= r.x + r.w && r.y <= py && py <= r.y + r.h) {
                    hit = i;
                    break;
                }
            }
            benchmark::DoNotOptimize(hit);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_RawBackToFrontScan)->Unit(benchmark::kMicrosecond);

void BM_KeyDownsSearchingHotKeys(benchmark::State& state) {
    std::unique_ptr<DialogSystem> dialogs = OpenTree();
    if (!dialogs) {
        state.SkipWithError("cannot open the item tree");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kKeyPresses; ++i) {
            benchmark::DoNotOptimize(dialogs->OnKey(kUnboundKey, 1));
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeyPresses);
}
BENCHMARK(BM_KeyDownsSearchingHotKeys)->Unit(benchmark::kMicrosecond);

// The same hot keys scanned in a flat array for each of the same presses.
void BM_RawHotKeyScan(benchmark::State& state) {
    std::unique_ptr<DialogSystem> dialogs = OpenTree();
    if (!dialogs) {
        state.SkipWithError("cannot open the item tree");
        return;
    }
    std::vector<std::int32_t> keys;
    for (const auto& item : dialogs->GetItems()) {
        keys.push_back(item->Key);
    }
    for (auto _ : state) {
        for (int i = 0; i < kKeyPresses; ++i) {
            std::size_t found = keys.size();
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (keys[k] == kUnboundKey) {
                    found = k;
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeyPresses);
}
BENCHMARK(BM_RawHotKeyScan)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
