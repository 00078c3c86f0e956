/*
 * Turns text keys into the words the user sees, in Russian or English. The texts lie in two
 * constant arrays, and each is made into a hash table the first time it is needed. The first
 * lookup settles the language for the whole process, and later lookups use that table whatever
 * code they pass. InstallUiTexts hands the lookup to the rest of the program and has to run before
 * texts are asked for through it. A key that the chosen table lacks comes back as its own text.
 */
#include "classes/update/ui_texts.h"

#include "classes/common/client_services.h"
#include "classes/common/update_services.h"

#include <mutex>
#include <unordered_map>

// Sections: the Russian table, the English table, the lookup.

#ifndef TARNHOLD_WEB_SITE
#define TARNHOLD_WEB_SITE "https://tarnhold.example"
#endif

namespace {

// A macro and not a constant, because the entries rely on the compiler joining adjacent string
// literals: SITE "/help/runtime-shader-fail" becomes one literal. A site given by the build must
// therefore be a quoted literal too, and without a closing "/", since the paths begin with one. It
// is undefined after the tables to keep so short a name out of the code below. In the tables that
// follow, a key is matched byte for byte, so a changed key must also be changed wherever it is
// asked for.
#define SITE TARNHOLD_WEB_SITE

// clang-format off
constexpr UiTextEntry kRussianTexts[] = {
    {"url_runtime_error_shader", SITE "/help/runtime-shader-fail"},
    {"url_update_app", SITE "/help-windows/get-update-app"},
    {"app_name", "ТАРНХОЛД"},
    {"app_description", "MMORPG игра про роботов"},
    {"win32_programs_folder", "- ТАРНХОЛД -"},
    {"win32_programs_launch", "Играть в ТАРНХОЛД"},
    {"win32_programs_website", "Открыть сайт игры"},
    {"win32_programs_screenshots", "Открыть скриншоты"},
    {"win32_programs_wiki", "Открыть базу знаний"},
    {"win32_programs_buy_regls", "Купить реглы"},
    {"win32_programs_repair", "Исправить проблемы"},
    {"win32_programs_reset_setting", "Сбросить настройки"},
    {"win32_programs_uninstall", "Удалить игру"},
    {"version", "версия"},
    {"status_unchecked", "Проверка обновления"},
    {"status_predownload_version", "Подключение"},
    {"status_downloading_version", "Скачивание версии"},
    {"status_version_loaded", "Версия загружена"},
    {"status_predownload_manifest", "Подключение"},
    {"status_downloading_manifest", "Скачивание информации версии"},
    {"status_manifest_loaded", "Информация версии загружена"},
    {"status_need_update", "Требуется обновление"},
    {"status_updating", "Скачивание обновления"},
    {"status_unzipping", "Распаковка данных"},
    {"status_copy_files", "Копирование файлов"},
    {"status_up_to_date", "Обновление ОК"},
    {"status_fail_to_update", "Ошибка обновления"},
    {"status_setup", "Скачивание пакета установки"},
    {"status_setup_decompress", "Распаковка пакета установки"},
    {"status_setup_decompress_end", "Распаковка успешно завершена"},
    {"status_version_fail", "Ошибка проверки версии"},
    {"status_version_different", "Требуется обновление"},
    {"status_full_setup_complete", "Установка завершена"},
    {"status_update_win32_download", "Скачивание файла приложения"},
    {"status_update_win32_complete", "Файл приложения успешно скачан"},
    {"progress_update_win32_start_app", "Запуск новой версии"},
    {"progress_update_win32_download", "Скачано"},
    {"progress_update_win32_start", "Подключение"},
    {"status_update_win32_fail", "Ошибка обновления приложения"},
    {"status_update_android_download", "Скачивание apk файла"},
    {"status_update_android_complete", "Файл apk успешно скачан"},
    {"progress_update_android_start_app", "Запуск установки apk"},
    {"progress_update_android_download", "Скачано"},
    {"progress_update_android_start", "Подключение"},
    {"status_update_android_fail", "Ошибка обновления приложения"},
    {"status_resume_setup", "Установка была прервана"},
    {"status_resume_setup_line_2", "Продолжить или начать сначала?"},
    {"menu_resume_resume", "<Продолжить>"},
    {"menu_resume_reset", "<Выбрать другую версию>"},
    {"menu_resume_close", "<Прервать и закрыть>"},
    {"status_option_select_assets", "Выберите версию для загрузки"},
    {"status_option_select_assets_line_2", "Лучше качество: больше места и дольше скачивается"},
    {"status_option_select_assets_line_2_default_path_data", "Установка в место по умолчанию"},
    {"menu_option_select_assets_ultra-4096", "Ультра ~6.5 ГБ, для мощных устройств"},
    {"menu_option_select_assets_dxt-4096", "Отличная ~2.1 ГБ - рекомендуется"},
    {"menu_option_select_assets_dxt", "Хорошая ~1.2 ГБ"},
    {"menu_option_select_assets_dxt-scale2", "Средняя ~800 МБ"},
    {"menu_option_select_assets_dxt-scale4", "Низкая ~600 МБ"},
    {"menu_option_select_assets_etc1-4096", "Отличная ~2.1 ГБ"},
    {"menu_option_select_assets_etc1", "Хорошая ~1.2 ГБ - рекомендуется"},
    {"menu_option_select_assets_etc1-scale2", "Средняя ~800 МБ"},
    {"menu_option_select_assets_etc1-scale4", "Низкая ~600 МБ"},
    {"menu_option_select_assets_close", "<Прервать и закрыть>"},
    {"menu_option_win32_select_zipfile", "<Из загруженного архива>"},
    {"title_dialog_win32_select_zipfile", "Выбрать архив установки setup.zip. Можно скачать на сайте игры."},
    {"file_mask_dialog_win32_select_zipfile", "Архивы (*.zip)"},
    {"error_dialog_win32_select_zipfile", "Архив установки не подходит"},
    {"menu_option_win32_select_data_path", "<Изменить место установки>"},
    {"title_dialog_win32_select_data_path", "Выбрать папку установки. В ней будет создана папка с данными игры."},
    {"error_bad_game_data_title", "Последний запуск игры был неудачен"},
    {"error_bad_game_data", "Рекомендуется начать полную установку"},
    {"error_launch_repair_title", "Выберите действие"},
    {"error_launch_repair", "Рекомендуется начать полную установку"},
    {"error_no_local_manifest", "неверная версия"},
    {"error_download_manifest", "файл версии не скачан"},
    {"error_parse_manifest", "файл версии не корректен"},
    {"update_failed", "обновление прервано"},
    {"error_decompress", "ошибка распаковки"},
    {"version_error_bad_response", "ошибка подключения"},
    {"version_error_bad_answer", "пустой ответ"},
    {"version_error_xml_parse", "неверные данные"},
    {"version_error_different_version", "найдена новая версия"},
    {"update_win32_error_bad_response", "ошибка подключения"},
    {"update_win32_error_bad_answer", "пустой ответ"},
    {"update_win32_error_copy", "ошибка записи временного файла"},
    {"update_win32_error_launch", "ошибка запуска временного файла"},
    {"update_android_error_bad_response", "ошибка подключения"},
    {"update_android_error_bad_answer", "пустой ответ"},
    {"update_android_error_copy", "ошибка записи apk файла"},
    {"update_android_error_launch", "ошибка запуска apk файла"},
    {"update_android_error_grand_permission", "нет доступа на запись apk"},
    {"menu_update_from_site", "<Скачать новую версию с сайта>"},
    {"menu_version_update", "<Обновить игру>"},
    {"menu_version_update_android_google", "<Обновить игру в Google Play>"},
    {"menu_version_update_android_apk", "<Обновить игру>"},
    {"menu_version_update_launch_apk", "<Запустить установку apk>"},
    {"menu_version_launch", "<Запустить без обновления>"},
    {"menu_version_recheck", "<Повторить проверку обновления>"},
    {"menu_version_close", "<Закрыть>"},
    {"menu_setup_launch", "<Запустить на весь экран>"},
    {"menu_setup_launch_in_window", "<Запустить в окне>"},
    {"menu_setup_launch_close", "<Закрыть игру>"},
    {"status_menu_network", "Выбрать сервер обновлений"},
    {"menu_network", "<Изменить сервер обновлений>"},
    {"menu_network_cdn", "<Сервера cdn>"},
    {"menu_network_origin", "<Сервер origin>"},
    {"menu_network_reserve", "<Сервер reserve>"},
    {"update_server_cdn", "cdn"},
    {"update_server_origin", "origin"},
    {"update_server_reserve", "reserve"},
    {"menu_error_launch", "<Запустить без обновления>"},
    {"menu_error_reupdate", "<Повторить попытку обновления>"},
    {"menu_error_close", "<Закрыть>"},
    {"menu_error_setup", "<Начать полную установку>"},
    {"notification_title", "Система обновления"},
    {"notification_message_setup_complete", "Установка данных игры успешно завершена"},
};
// Nothing compares this table's keys with the Russian ones, so a new text has to be added to both
// by hand; where it is left out, that language shows the key. Some keys and texts are tied to
// other code. The keys ending in "dxt-4096", "dxt" and "dxt-scale4" carry the pack names that
// ChooseAssetPacks returns. The uninstaller builds a file name from the launcher text "app_name",
// and the shortcuts a folder name from "win32_programs_folder", so a "/" in either would change
// the path.
constexpr UiTextEntry kEnglishTexts[] = {
    {"url_runtime_error_shader", SITE "/help/runtime-shader-fail"},
    {"url_update_app", SITE "/help-windows/get-update-app"},
    {"app_name", "Tarnhold"},
    {"app_description", "MMORPG game about robots"},
    {"win32_programs_folder", "- Tarnhold -"},
    {"win32_programs_launch", "Play"},
    {"win32_programs_website", "Open website"},
    {"win32_programs_screenshots", "Open screenshots"},
    {"win32_programs_wiki", "Open knowledge base"},
    {"win32_programs_buy_regls", "Buy regls"},
    {"win32_programs_repair", "Repair"},
    {"win32_programs_reset_setting", "Reset settings"},
    {"win32_programs_uninstall", "Uninstall"},
    {"version", "version"},
    {"status_unchecked", "Сheck for updates"},
    {"status_predownload_version", "Connecting"},
    {"status_downloading_version", "Version download"},
    {"status_version_loaded", "Version uploaded"},
    {"status_predownload_manifest", "Connection"},
    {"status_downloading_manifest", "Download information about version"},
    {"status_manifest_loaded", "Information about version is uploaded"},
    {"status_need_update", "Update required"},
    {"status_updating", "Download updates"},
    {"status_unzipping", "Unpacking data"},
    {"status_copy_files", "Copy files"},
    {"status_up_to_date", "Update OK"},
    {"status_fail_to_update", "Update error"},
    {"status_setup", "Downloading install package"},
    {"status_setup_decompress", "Unpack install package"},
    {"status_setup_decompress_end", "Unpack complete"},
    {"status_version_fail", "Checking version error"},
    {"status_version_different", "Update required"},
    {"status_full_setup_complete", "Installation completed"},
    {"status_update_win32_download", "Download app file"},
    {"status_update_win32_complete", "Download app file complete"},
    {"progress_update_win32_start_app", "Launch new version"},
    {"progress_update_win32_download", "Downloaded"},
    {"progress_update_win32_start", "Connection"},
    {"status_update_win32_fail", "Update app error"},
    {"status_update_android_download", "Download apk file"},
    {"status_update_android_complete", "Download apk file complete"},
    {"progress_update_android_start_app", "Launch setup apk file"},
    {"progress_update_android_download", "Downloaded"},
    {"progress_update_android_start", "Connection"},
    {"status_update_android_fail", "Update app error"},
    {"status_resume_setup", "Installation was interrupted"},
    {"status_resume_setup_line_2", "Do you want to continue or start over?"},
    {"menu_resume_resume", "<Continue>"},
    {"menu_resume_reset", "<Select another version>"},
    {"menu_resume_close", "<Abort and close game>"},
    {"status_option_select_assets", "Select download data"},
    {"status_option_select_assets_line_2", "Better quality - more space and longer downloads"},
    {"status_option_select_assets_line_2_default_path_data", "Install to default location"},
    {"menu_option_select_assets_ultra-4096", "Ultra ~ 6.2 GB, for powerful device"},
    {"menu_option_select_assets_dxt-4096", "Excellent ~2.1 GB - recommended"},
    {"menu_option_select_assets_dxt", "Good ~1.2 GB"},
    {"menu_option_select_assets_dxt-scale2", "Average ~600 MB"},
    {"menu_option_select_assets_dxt-scale4", "Low ~400 MB"},
    {"menu_option_select_assets_etc1-4096", "Excellent ~2.1 GB"},
    {"menu_option_select_assets_etc1", "Good ~1.2 GB - recommended"},
    {"menu_option_select_assets_etc1-scale2", "Average ~600 MB"},
    {"menu_option_select_assets_etc1-scale4", "Low ~400 MB"},
    {"menu_option_select_assets_close", "<Abort and close game>"},
    {"menu_option_win32_select_zipfile", "<From downloaded archive>"},
    {"title_dialog_win32_select_zipfile", "Select setup.zip installation archive. You can download from game website."},
    {"file_mask_dialog_win32_select_zipfile", "Archives (*.zip)"},
    {"error_dialog_win32_select_zipfile", "Installation archive is not suitable"},
    {"menu_option_win32_select_data_path", "<Change install location>"},
    {"title_dialog_win32_select_data_path", "Select installation folder. It will create a folder with the game data."},
    {"error_bad_game_data_title", "The last running game fails"},
    {"error_bad_game_data", "It is recommended to start a full installation"},
    {"error_launch_repair_title", "Select action"},
    {"error_launch_repair", "It is recommended to start a full installation"},
    {"error_no_local_manifest", "wrong version"},
    {"error_download_manifest", "file of version is not downloaded"},
    {"error_parse_manifest", "file of version is not correct"},
    {"update_failed", "update aborted"},
    {"error_decompress", "error unpacking"},
    {"version_error_bad_response", "connection error"},
    {"version_error_bad_answer", "empty answer"},
    {"version_error_xml_parse", "wrong data"},
    {"version_error_different_version", "new version is avaliable"},
    {"update_win32_error_bad_response", "connection error"},
    {"update_win32_error_bad_answer", "empty answer"},
    {"update_win32_error_copy", "error copy tmp file"},
    {"update_win32_error_launch", "error launch tmp file"},
    {"update_android_error_bad_response", "connection error"},
    {"update_android_error_bad_answer", "empty answer"},
    {"update_android_error_copy", "error write apk file"},
    {"update_android_error_launch", "error launch apk file"},
    {"update_android_error_grand_permission", "no access write apk file"},
    {"menu_update_from_site", "<Download from site>"},
    {"menu_version_update", "<Update game>"},
    {"menu_version_update_android_google", "<Update game in Google Play>"},
    {"menu_version_update_android_apk", "<Update game>"},
    {"menu_version_launch", "<Start game without update>"},
    {"menu_version_recheck", "<Repeat checking update>"},
    {"menu_version_close", "<Close game>"},
    {"menu_setup_launch", "<Start game fullscreen>"},
    {"menu_setup_launch_in_window", "<Start game in window>"},
    {"menu_setup_launch_close", "<Close game>"},
    {"status_menu_network", "Select update server"},
    {"menu_network", "<Change update server>"},
    {"menu_network_cdn", "<Server cdn>"},
    {"menu_network_origin", "<Server origin>"},
    {"menu_network_reserve", "<Server reserve>"},
    {"update_server_cdn", "cdn"},
    {"update_server_origin", "origin"},
    {"update_server_reserve", "reserve"},
    {"menu_error_launch", "<Start game without update>"},
    {"menu_error_reupdate", "<Retry updates>"},
    {"menu_error_close", "<Close game>"},
    {"menu_error_setup", "<Start the full installation>"},
    {"notification_title", "System update"},
    {"notification_message_setup_complete", "Setup game data completed"},
}; // clang-format on

#undef SITE

using TextTable = std::unordered_map<std::string_view, std::string_view>;

// Taking the array by reference keeps its length N in the type, so the loop covers exactly the
// entries written above and no count has to be kept by hand. The table stores views and copies no
// characters. That works because the arrays are constants that last as long as the program; a
// table made from a local array would be left with views of texts that are gone.
template <std::size_t N>
TextTable makeTable(const UiTextEntry (&entries)[N]) {
    TextTable table;
    for (const UiTextEntry& entry : entries) {
        // For a key listed twice, emplace keeps the first entry and drops the later one without
        // notice. The table is then smaller than the array, which shows in the counts below.
        table.emplace(entry.key, entry.text);
    }
    return table;
}

const TextTable& russianTable() {
    // Built on the first call and then kept until the program ends, so references to it may be
    // stored. The language makes sure that only one thread builds it while others wait. Since
    // nothing changes it afterwards, any number of threads may search it without a lock.
    static const TextTable table = makeTable(kRussianTexts);
    return table;
}

const TextTable& englishTable() {
    // Separate from the Russian table, so that a run which only looks up texts in one language
    // never builds the other.
    static const TextTable table = makeTable(kEnglishTexts);
    return table;
}

// English is the fallback for every code but the two the program has.
const TextTable& tableForCode(std::string_view code) {
    // Only the exact code "ru" selects Russian: "RU" and "ru-RU" both get English. The result
    // refers to a table that lives as long as the program, not to anything made from the code, so
    // the caller's string may go away right after the call.
    return code == "ru" ? russianTable() : englishTable();
}

// The flag and the pointer belong together: the pointer is written only inside the call guarded by
// the flag and read only after that call has returned. It is null until the first lookup, so code
// that reads it any other way could meet the null.
struct ChosenTable {
    std::once_flag once;
    const TextTable* table = nullptr;
};

ChosenTable& chosenTable() {
    // Created on first use like the tables, so a lookup made while other static objects are still
    // being set up finds it ready.
    static ChosenTable chosen;
    return chosen;
}

// The language is chosen once per process. If the first lookup passes "ru", one that passes "en"
// later still gets the Russian table, and no call here resets that. Switching the language while
// running would need a different scheme than the once flag, because other threads read the pointer
// without a lock.
const TextTable& chooseTable(const char* languageCode) {
    ChosenTable& chosen = chosenTable();
    // Threads that arrive during the first call wait here until the pointer is set, and they then
    // see the value it wrote. If the choice throws, the flag stays unset and the next lookup tries
    // again. The code run inside must not ask for a text through LookUpUiText, as a second entry
    // on the same flag from the same thread would wait for itself.
    std::call_once(chosen.once, [&] {
        // The program's own language code is asked for only when the first lookup passes none, so
        // it has to be settled by then. An empty code is not null: it counts as given and leads to
        // English. The temporary string lasts until the end of this statement, which is long
        // enough because only the table's address is kept.
        chosen.table = &tableForCode(languageCode != nullptr ? std::string(languageCode) : GetLanguageCode());
    });
    // The pointer cannot be null here, as call_once returns normally only after the choice has
    // been made.
    return *chosen.table;
}

} // namespace

// Counts distinct keys and not array lines. It builds the Russian table if nothing has yet, but
// leaves the choice of language open, so calling it before the first lookup does not affect which
// texts are shown.
std::size_t RussianUiTextCount() {
    return russianTable().size();
}

// Like the Russian count, this reads its own table directly, whichever language was chosen.
std::size_t EnglishUiTextCount() {
    return englishTable().size();
}

// With Russian chosen, "version" gives "версия", and a key such as "no_such_key" gives
// "no_such_key". The other language is not tried for a missing key, so an absent text shows up on
// screen as its key and not as a blank or an error. The language code matters only if this is the
// first lookup of the process.
std::string LookUpUiText(const char* key, const char* languageCode) {
    const TextTable& table = chooseTable(languageCode);
    // Null is replaced first because a string_view cannot be made from a null pointer. The view
    // refers to the caller's characters, which are needed only until this function returns.
    std::string_view wanted = key != nullptr ? key : "";
    auto found = table.find(wanted);
    // Makes a string of its own from either view, so the result stays valid after the caller's key
    // is gone.
    return std::string(found != table.end() ? found->second : wanted);
}

void InstallUiTexts() {
    // Passes on only the function's address: no table is built and no language chosen yet. The
    // language code may therefore still be set after this call, as long as that happens before the
    // first lookup.
    SetUiTextLookup(&LookUpUiText);
}
