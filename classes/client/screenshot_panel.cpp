/*
 * Holds the screenshot settings panel as one constant block of dialog layout text and hands it out
 * through a single getter. No state is kept here: the panel acts through the console commands
 * written into its buttons. An option button runs "screenshot set" with its own name, and the same
 * name ends its GlobalName, as in ScreenShot::png with "screenshot set png;". The other buttons
 * take a shot, close the panel or open further settings by commands of their own. A new option
 * therefore needs the same spelling in Name, GlobalName and Command, whatever its visible Text
 * says: the button x0 shows "x0.5".
 */
#include "classes/client/screenshot_panel.h"

namespace {

// The panel's items in the dialog layout format, placed at the panel's own
// spot on the 800 x 600 design.
constexpr const char* kLayout = R"(<Item X="289" Y="122" W="257" H="335" Move="1">
    <Item Name="Frame" X="289" Y="122" W="257" H="335" ENB="0" VIS="0">
        <Image Style="frame_clear_back" X="289" Y="122" W="257" H="335"/>
        <Image Style="frame_clear_vertical_left" X="289" Y="130" W="8" H="319"/>
        <Image Style="frame_clear_horizontal_top" X="297" Y="122" W="241" H="8"/>
        <Image Style="frame_clear_horizontal_bottom" X="297" Y="449" W="241" H="8"/>
        <Image Style="frame_clear_vertical_right" X="538" Y="130" W="8" H="319"/>
        <Image Style="frame_clear_corner" Angle="0" X="289" Y="122" W="8" H="8"/>
        <Image Style="frame_clear_corner" Angle="90" X="538" Y="122" W="8" H="8"/>
        <Image Style="frame_clear_corner" Angle="180" X="538" Y="449" W="8" H="8"/>
        <Image Style="frame_clear_corner" Angle="270" X="289" Y="449" W="8" H="8"/>
    </Item>
    <Text Style="checkbox_inset" X="299" Y="130" W="200" H="20" Text="Настройка скриншотов"/>
    <Button Name="Close" X="522" Y="128" W="16" H="16" Info="close renderer setting" Command="screenshot close;ddgm Screenshot;">
        <Image Style="clear_icon" Angle="45" X="522" Y="135" W="16" H="2" ENB="0"/>
        <Image Style="clear_icon" Angle="135" X="522" Y="135" W="16" H="2" ENB="0"/>
    </Button>
    <Button Name="ui" GlobalName="ScreenShot::ui" X="299" Y="154" W="115" H="20" Style="inset" Check="0" Text="Интерфейс" Info="Cкрывать/показывать пользовательский интерфейс." Command="screenshot set ui;"/>
    <Button Name="head" GlobalName="ScreenShot::head" X="419" Y="154" W="115" H="20" Style="inset" Check="0" Text="Шапка объектов" Info="Cкрывать/показывать подсказки у объектов." Command="screenshot set head;"/>
    <Button Name="terrain" GlobalName="ScreenShot::terrain" X="299" Y="178" W="115" H="20" Style="inset" Check="0" Text="Ландшафт" Info="Cкрывать/показывать ландшафт." Command="screenshot set terrain;"/>
    <Button Name="skybox" GlobalName="ScreenShot::skybox" X="419" Y="178" W="115" H="20" Style="inset" Check="0" Text="Небо" Info="Cкрывать/показывать небо." Command="screenshot set skybox;"/>
    <Button Name="objects" GlobalName="ScreenShot::objects" X="299" Y="202" W="115" H="20" Style="inset" Check="0" Text="Объекты" Info="Cкрывать/показывать постройки/деревья и другое." Command="screenshot set objects;"/>
    <Button Name="active" GlobalName="ScreenShot::active" X="419" Y="202" W="115" H="20" Style="inset" Check="0" Text="Роботы/существа" Info="Cкрывать/показывать игроков, мобов, кротов и пиратов." Command="screenshot set active;"/>
    <Button Name="layers" GlobalName="ScreenShot::layers" X="299" Y="226" W="115" H="20" Style="inset" Check="0" Text="Слоями" Info="Ландшафт, небо, объекты и игроки/существа сохраняются отдельно.{nl}Для последующей коррекции в графических редакторах, создания анимаций,{nl}детализированных элементов роботов/существ." Command="screenshot set layers;"/>
    <Button Name="black" GlobalName="ScreenShot::black" X="419" Y="226" W="115" H="20" Style="inset" Check="0" Text="Черный фон" Info="Слои на базовом черном фоне, требуется{nl}в некоторых графических редакторах." Command="screenshot set black;"/>
    <Text Style="checkbox_inset" X="299" Y="254" W="237" H="18" Text="Сглаживание MSAA:" Info="Кадр использует отдельное сглаживание."/>
    <Button Name="msaa2" GlobalName="ScreenShot::msaa2" X="299" Y="274" W="56" H="20" Style="inset" Check="0" Text="x2" Info="Кадр использует отдельное сглаживание." Command="screenshot set msaa2;"/>
    <Button Name="msaa4" GlobalName="ScreenShot::msaa4" X="359" Y="274" W="56" H="20" Style="inset" Check="0" Text="x4" Info="Кадр использует отдельное сглаживание." Command="screenshot set msaa4;"/>
    <Button Name="msaa8" GlobalName="ScreenShot::msaa8" X="419" Y="274" W="56" H="20" Style="inset" Check="0" Text="x8" Info="Кадр использует отдельное сглаживание." Command="screenshot set msaa8;"/>
    <Button Name="msaa16" GlobalName="ScreenShot::msaa16" X="479" Y="274" W="56" H="20" Style="inset" Check="0" Text="x16" Info="Кадр использует отдельное сглаживание." Command="screenshot set msaa16;"/>
    <Text Style="checkbox_inset" X="299" Y="298" W="237" H="18" Text="Масштаб:" Info="Кадр больше/меньше размера окна."/>
    <Button Name="x0" GlobalName="ScreenShot::x0" X="299" Y="318" W="44" H="20" Style="inset" Check="0" Text="x0.5" Info="Кадр больше/меньше размера окна." Command="screenshot set x0;"/>
    <Button Name="x2" GlobalName="ScreenShot::x2" X="347" Y="318" W="44" H="20" Style="inset" Check="0" Text="x2" Info="Кадр больше/меньше размера окна." Command="screenshot set x2;"/>
    <Button Name="x4" GlobalName="ScreenShot::x4" X="395" Y="318" W="44" H="20" Style="inset" Check="0" Text="x4" Info="Кадр больше/меньше размера окна." Command="screenshot set x4;"/>
    <Button Name="x8" GlobalName="ScreenShot::x8" X="443" Y="318" W="44" H="20" Style="inset" Check="0" Text="x8" Info="Кадр больше/меньше размера окна." Command="screenshot set x8;"/>
    <Button Name="x16" GlobalName="ScreenShot::x16" X="491" Y="318" W="44" H="20" Style="inset" Check="0" Text="{red}x16{/red}" Info="Очень большой размер, в большинстве{nl}случаев не будет работать." Command="screenshot set x16;"/>
    <Text Style="checkbox_inset" X="299" Y="342" W="237" H="18" Text="Сохранять как:" Info="Формат файла, некоторые сохраняются быстрее."/>
    <Button Name="png" GlobalName="ScreenShot::png" X="299" Y="362" W="56" H="20" Style="inset" Check="0" Text="png" Info="Сохраняет без потери качества в фоне.{nl}Самый медленный способ." Command="screenshot set png;"/>
    <Button Name="jpg" GlobalName="ScreenShot::jpg" X="359" Y="362" W="56" H="20" Style="inset" Check="0" Text="jpg" Info="Сохраняет с потерей качества." Command="screenshot set jpg;"/>
    <Button Name="tga" GlobalName="ScreenShot::tga" X="419" Y="362" W="56" H="20" Style="inset" Check="0" Text="tga" Info="Сохраняет без потери качества.{nl}Самый быстрый способ." Command="screenshot set tga;"/>
    <Button Name="tgaToPng" GlobalName="ScreenShot::tgaToPng" X="479" Y="362" W="56" H="20" Style="inset" Check="0" Text="tgaToPng" Info="Сохраняет в TGA, в фоне конвертирует{nl}в PNG и удаляет TGA" Command="screenshot set tgaToPng;"/>
    <Button Name="Shot" X="299" Y="392" W="115" H="22" Style="in_no_set" Text="Cкриншот" Info="Сделать скриншот.{nl}Горячая клавиша:{nl}{Keyboard:ScreenShot}" Command="screenshot make;"/>
    <Button Name="DebugShot" X="419" Y="392" W="115" H="22" Style="in_no_set" Text="Отладочный" Info="Сделать отладочный скриншот.{nl}Все элементы из которых собирается кадр.{nl}Горячая клавиша:{nl}Shift + {Keyboard:ScreenShot}" Command="screenshot make debug;"/>
    <Button Name="Renderer" X="299" Y="418" W="115" H="22" Style="in_no_set" Text="Renderer" Info="Можно дополнительно настроить шейдеры, ландшафт и другое.{nl}/cmd renderer" Command="renderer;"/>
    <Button Name="Frame" X="419" Y="418" W="115" H="22" Style="in_no_set" Text="Frame" Info="Изменить разные отладочные элементы.{nl}/cmd config frame" Command="config frame;"/>
</Item>)";

} // namespace

// Gives out a pointer to a string literal, which lives for the whole run, so a caller may keep it
// but must neither free nor change it. Every call returns the same text, with Check="0" in each
// option button, so the options in force are not part of it and have to reach the buttons
// separately. The literal is raw: quotes and line breaks stay as written, marks such as {nl} are
// passed on untouched, and a closing bracket directly followed by a quote inside the layout would
// end it early.
const char* GetScreenshotPanelLayout() {
    // Positions in the text are absolute on the design, not relative to the parent: the panel
    // spans X 289 to 546 and Y 122 to 457, and its Frame item repeats these values. Moving the
    // panel in the text therefore means shifting the children as well. The border pieces are 8
    // thick and meet exactly: the left strip runs from 130 to 130 + 319 = 449, where the bottom
    // corners begin. Rows of four buttons step by 60 and the row of five by 48, so both end at the
    // same edge: 479 + 56 = 491 + 44 = 535.
    return kLayout;
}
