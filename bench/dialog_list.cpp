// A long list of a menu (a shop, a quest log). "listLayout" fills a list
// with 1,000 rows, each measured through the list's prototype button, and
// lays them out; "listScroll" then moves that list through 100 scroll
// positions, laying its rows out at each. Beside them "labelLayout" lays the
// same 1,000 texts out with one engine label of the same font and size. The
// sample interface's fonts are read from data/game; needs an X display
// (xvfb-run) for its GL context.

#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "bench/support/bench_gl_context.h"
#include "bench/support/sample_interface.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "engine/core/autorelease_pool.h"
#include "engine/text/label.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr int kScrollSteps = 100;
constexpr std::int32_t kFontIndex = 0;
constexpr std::int32_t kFontSize = 14;
constexpr std::int32_t kListWidth = 300;
constexpr std::int32_t kListHeight = 400;
constexpr int kViewSide = 64;

std::string rowText(int i) {
    return "Heavy plating mk " + std::to_string(i % 9) + " \\c<200 200 0>" + std::to_string(100 + i) + " cr\\b";
}

std::string plainRowText(int i) {
    return "Heavy plating mk " + std::to_string(i % 9) + " " + std::to_string(100 + i) + " cr";
}

void drainPool() {
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

// A root, a list under it and the list's prototype row, registered with the
// dialog system; the list found its prototype at Create.
DialogList* makeList(DialogSystem& system) {
    auto* root = new DialogItem(&system);
    root->Id = 1000;
    root->W = 800;
    root->H = 600;
    root->Flags |= DialogItemFlag::HasChildren;
    system.RegisterItem(root, 0, 0, false);
    auto* list = new DialogList(&system);
    list->Id = 1001;
    list->ParentId = root->Id;
    list->W = kListWidth;
    list->H = kListHeight;
    list->Flags |= DialogItemFlag::HasChildren;
    system.RegisterItem(list, 0, 0, false);
    auto* prototype = new DialogButton(&system);
    prototype->Id = 1002;
    prototype->ParentId = list->Id;
    prototype->SetName("Prototype");
    prototype->W = kListWidth;
    prototype->Font = kFontIndex;
    prototype->Size = kFontSize;
    prototype->Flags &= ~DialogItemFlag::Visible;
    system.RegisterItem(prototype, 0, 0, true);
    system.CallWorker(list->Id, DialogMessage::Create, 0, 0);
    return list;
}

void fill(DialogSystem& system, DialogList& list) {
    list.Clear();
    system.RemoveDeletedItems();
    for (int i = 0; i < kRows; ++i) {
        list.AddElement(rowText(i), i + 1, true);
    }
    list.UpdateRows();
}

void listLayout(benchmark::State& state, DialogSystem& system, DialogList& list) {
    for (auto _ : state) {
        fill(system, list);
        benchmark::DoNotOptimize(list.GetContentHeight());
    }
    state.counters["contentHeight"] = list.GetContentHeight();
    state.SetItemsProcessed(state.iterations() * kRows);
    drainPool();
}

void listScroll(benchmark::State& state, DialogSystem& system, DialogList& list) {
    fill(system, list);
    for (auto _ : state) {
        for (int step = 0; step <= kScrollSteps; ++step) {
            list.SetScrollPos(static_cast<float>(step) / kScrollSteps);
        }
    }
    // Per scroll position.
    state.SetItemsProcessed(state.iterations() * (kScrollSteps + 1));
    drainPool();
}

void labelLayout(benchmark::State& state, engine::Label* label) {
    std::vector<std::string> texts;
    for (int i = 0; i < kRows; ++i) {
        texts.push_back(plainRowText(i));
    }
    for (auto _ : state) {
        float height = 0.0f;
        for (const std::string& text : texts) {
            label->setString(text);
            engine::s_labelFullLayout = false;
            label->updateContent();
            engine::s_labelFullLayout = true;
            height += label->getContentSize().height;
        }
        benchmark::DoNotOptimize(height);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

int main(int argc, char** argv) {
    bench_support::GlContext context;
    if (!context.open("dialog_list", kViewSide, kViewSide)) {
        return 1;
    }
    context.attachDirector();
    auto system = std::make_unique<DialogSystem>();
    if (!bench_support::LoadSampleInterface(*system)) {
        std::fprintf(stderr, "dialog_list: the sample interface's fonts do not load\n");
        return 1;
    }
    system->SetWindowSize(800.0f, 600.0f);
    DialogList* list = makeList(*system);
    const std::string fontFile = system->GetFontRecords()[kFontIndex].fontFile;
    engine::Label* label = engine::Label::createWithTTF("", fontFile, static_cast<float>(kFontSize));
    if (label == nullptr) {
        std::fprintf(stderr, "dialog_list: no label of %s\n", fontFile.c_str());
        return 1;
    }
    label->retain();
    DialogSystem& dialogs = *system;
    benchmark::RegisterBenchmark("listLayout", [&dialogs, list](benchmark::State& state) {
        listLayout(state, dialogs, *list);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("listScroll", [&dialogs, list](benchmark::State& state) {
        listScroll(state, dialogs, *list);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("labelLayout", [label](benchmark::State& state) {
        labelLayout(state, label);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    label->release();
    system.reset();
    drainPool();
    return 0;
}
