/*
 * Produces shader-script texts, one settings document in XML and single-colour pictures, all in
 * memory, and offers two small functions that store such results on disk. The settings document is
 * put together by section writers that append to one shared stream, so the order of the calls is
 * the order of the elements. Many of its values are computed from a loop index, which lets a test
 * work out the expected value instead of copying a table. The picture functions lay out the raw
 * pixels or blocks themselves and leave the file headers to image_fixtures.
 */
#include "tools/render_fixtures/render_fixtures.h"

#include <fstream>
#include <sstream>

namespace render_fixtures {

namespace {

// The position in this list is the index i of the colour formula, so reordering the names changes
// the expected values. The loop in writeRobotHead runs to a literal 13, which has to match the
// number of names.
const char* const kRelationNames[] = {"ColorInMyParty", "ColorInTeam",        "ColorInMyClan", "ColorInClanUnion",
                                      "ColorInClanWar", "ColorInClanNeutral", "ColorRanger",   "ColorClean",
                                      "ColorCriminal",  "ColorPirate",        "ColorMonster",  "ColorMonsterBig",
                                      "ColorUpgrade"};
// The index here sets a symbol's numbers as well: PlayerPirate, at 13, gets shader 113, W 23, H 33
// and the colour "13 26 39". The literal 14 in writeMapView has to follow the length of this list.
const char* const kMapNames[] = {"Monster",   "PlayerMy",    "PlayerRanger", "City",        "Teleport",
                                 "Quest",     "Scaner",      "Deposit",      "PlayerParty", "Team",
                                 "CityCrime", "PlayerClean", "PlayerCrime",  "PlayerPirate"};

void writeRobotHead(std::ostringstream& out) {
    out << "  <RobotHead>\n";
    for (int i = 0; i < 13; ++i)
        out << "    <" << kRelationNames[i] << " ColorARGB=\"" << 200 + i << ' ' << 10 + i << ' ' << 20 + i << ' '
            << 30 + i << "\"/>\n";
    out << "    <Name FontSet=\"font_name\" Height=\"10\" ShaderIdCircle=\"21\"/>\n"
           "    <NameClan FontSet=\"font_clan\" Height=\"11\"/>\n"
           "    <NameUpgrade FontSet=\"font_upgrade\" Height=\"12\"/>\n"
           "    <NameMonster FontSet=\"font_monster\" Height=\"13\"/>\n"
           "    <NameMonsterBig FontSet=\"font_monster_big\" Height=\"14\"/>\n"
           "    <ProgressHP Height=\"6\" W=\"40.7\" H=\"5.2\" ShaderIdFull=\"22\" ShaderIdMid=\"23\" "
           "ShaderIdSmall=\"24\"/>\n";
    const char* const indicators[] = {"Teleportation", "Extraction"};
    const char* const fonts[] = {"font_tele", "font_extr"};
    // The shader numbers start two apart (30, 32, 34), just enough for two indicators: k = 1 gives
    // 31, 33 and 35. A third entry would get box shader 32, the number Teleportation already uses
    // for its indicator.
    for (int k = 0; k < 2; ++k) {
        out << "    <" << indicators[k] << ">\n"
            << "      <Shader Box=\"" << 30 + k << "\" Indicator=\"" << 32 + k << "\" IndicatorBackground=\"" << 34 + k
            << "\"/>\n"
            << "      <Size BoxHeight=\"" << 20 + k << "\" TextHeight=\"" << 8 + k << "\" IndicatorHeight=\"" << 4 + k
            << "\" IndicatorW=\"" << 50 + k << "\" IndicatorH=\"" << 6 + k << "\"/>\n"
            << "      <Text FontSet=\"" << fonts[k] << "\" ColorARGB=\"255 1 2 3\"/>\n"
            << "    </" << indicators[k] << ">\n";
    }
    out << "  </RobotHead>\n";
}

void writeMapView(std::ostringstream& out) {
    out << "  <MapView>\n";
    for (int i = 0; i < 14; ++i)
        out << "    <" << kMapNames[i] << " Shader=\"" << 100 + i << "\" W=\"" << 10 + i << "\" H=\"" << 20 + i
            << "\" ColorRGB=\"" << i << ' ' << 2 * i << ' ' << 3 * i << "\"/>\n";
    out << "  </MapView>\n";
}

// The modifiers 0 and 10000 stand between 5 and 77, so a reader that drops them must also carry on
// to the entry behind them and keep the order.
void writeGameData(std::ostringstream& out) {
    out << "  <GameData>\n"
           "    <IndicatorCapacity ShaderSmall=\"41\" ShaderMid=\"42\" ShaderFull=\"43\"/>\n"
           "    <RobotTrafaret CorrectRGB=\"10 20 30\" MaxAlpha=\"0.5\"/>\n"
           "    <ItemUnique Type=\"1\" ColorRGBA=\"1 2 3 4\" Scale=\"1.5\" ScaleBlack=\"2.5\" ScaleBase=\"3.5\"/>\n"
           "    <ItemUnique Type=\"3\" ColorRGBA=\"5 6 7 8\" Scale=\"4.5\" ScaleBlack=\"5.5\" ScaleBase=\"6.5\"/>\n"
           "    <ItemUniqueModifier ID=\"5\"/>\n"
           "    <ItemUniqueModifier ID=\"0\"/>\n"
           "    <ItemUniqueModifier ID=\"10000\"/>\n"
           "    <ItemUniqueModifier ID=\"77\"/>\n"
           "    <ItemDesign DefaultShader=\"9\" ColorRGBA=\"9 9 9 9\" Scale=\"0.75\"/>\n"
           "    <ActionData>\n"
           "      <Normal Shader=\"60\"/>\n"
           "      <City Shader=\"61\" ShaderA=\"62\"/>\n"
           "      <Teleport Shader=\"63\" ShaderA=\"64\"/>\n"
           "      <Deposit Shader=\"65\" ShaderA=\"66\"/>\n"
           "    </ActionData>\n"
           "    <IndicatorWeaponData>\n"
           "      <Health ShaderFull=\"51\" ShaderMid=\"52\" ShaderSmall=\"53\"/>\n"
           "      <Ammunition ShaderFull=\"54\" ShaderMid=\"55\" ShaderSmall=\"56\"/>\n"
           "    </IndicatorWeaponData>\n"
           "  </GameData>\n";
}

void writeChatData(std::ostringstream& out) {
    out << "  <ChatData>\n    <Channels>\n";
    // Ids start at 1, not 0, and the other values follow the id: channel 11 has "title_11",
    // "info_11" and background shader 81.
    for (int i = 1; i <= 11; ++i)
        out << "      <Channel Id=\"" << i << "\" Title=\"title_" << i << "\" Info=\"info_" << i << "\" ShaderBack=\""
            << 70 + i << "\" ColorARGB=\"255 " << i << " 0 0\"/>\n";
    out << "    </Channels>\n    <Names>\n";
    const char* const styles[] = {"My", "Party", "Team", "Common", "Private"};
    for (int i = 0; i < 5; ++i)
        out << "      <" << styles[i] << " ColorARGB=\"255 " << 10 * (i + 1) << " 0 0\"/>\n";
    out << "    </Names>\n    <Separator ColorARGB=\"255 0 0 255\"/>\n  </ChatData>\n";
}

// Clear carries both "texture" and "Texture"; XML attribute names are case-sensitive, so these are
// two separate attributes and must not be merged. The second Desktop quality and the Mobile one
// leave out most attributes, which exercises a reader's handling of absent values.
void writeSkyAndShadow(std::ostringstream& out) {
    out << "  <SkyBox ProtID=\"0\" FarClip=\"9000\" LightBaseDelta=\"0.25\">\n"
           "    <Rotate X=\"1\" Y=\"2\" Z=\"3\"/>\n"
           "    <Clear texture=\"7\" Texture=\"sky_day\" LightDelta=\"0.1\" FogColorRGB=\"255 0 0\" "
           "LightColorRGB=\"0 255 0\">\n"
           "      <Effect PrototypeID=\"200\" DeltaZ=\"10\"/>\n"
           "      <Effect PrototypeID=\"0\" DeltaZ=\"5\"/>\n"
           "    </Clear>\n"
           "    <Anomaly Texture=\"sky_storm\"/>\n"
           "  </SkyBox>\n"
           "  <Shadow>\n"
           "    <Desktop>\n"
           "      <Quality MapSize=\"1024\" MapDistance=\"3000\" MapSizeLow=\"512\" PlaneNear=\"100\" "
           "PlaneFar=\"9000\" Bias=\"0.001\" BiasLow=\"0.002\" UseAddedLowMap=\"1\" LowMapOnObject=\"1\" "
           "OnlyTerrain=\"0\" Smoothing=\"2\"/>\n"
           "      <Quality MapSize=\"16384\" UseAddedLowMap=\"0\" LowMapOnObject=\"1\" OnlyTerrain=\"1\"/>\n"
           "    </Desktop>\n"
           "    <Mobile>\n"
           "      <Quality MapSize=\"64\"/>\n"
           "    </Mobile>\n"
           "  </Shadow>\n";
}

} // namespace

// Each section writer emits one or more complete elements, so the root opened here just has to be
// closed after the last call. The sections keep their shader numbers in separate ranges, such as
// 21 to 24, 41 to 43, 51 to 56 and 100 to 113, so a value read from the wrong section shows up as
// a mismatch.
std::string clientRenderSettings() {
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n<RenderSettings>\n";
    writeRobotHead(out);
    writeMapView(out);
    writeGameData(out);
    writeChatData(out);
    writeSkyAndShadow(out);
    out << "</RenderSettings>\n";
    return out.str();
}

// Many keywords repeat within one stage with another argument, so their order matters to a test of
// the final state: cull ends on none, shadow on off after a discard, and tex clamp follows repeat.
// FRONT and TEXTURE are in capitals to cover letter case. The second stage holds the remaining
// wave shapes and texmod forms.
std::string everyKeywordShader() {
    return R"(every_keyword
{
    cull FRONT
    cull back
    cull none
    sort 5.7
    sky
    glprogramm terrain_program
    {
        tex map base_a
        TEXTURE map base_b
        tex normal n_map
        tex emission glow 2.5
        tex albedo alb
        tex mask_pbr mask
        tex color_mask cmask
        tex specular shine 0.25 8
        tex occlusion occ
        tex clamp
        tex repeat
        tex clamp
        tex no_mipmap
        tex uniform u_detail detail_map
        tex frames 12 2 fa fb
        blendfunc add
        blendfunc blend
        blendfunc lightmap
        blendfunc gl_one_minus_dst_color gl_one_minus_src_color
        depthwrite off
        depthwrite on
        shadow off
        shadow on
        shadow discard 0.4
        shadow off
        rgbsrc wave sin 0.5 0.25 0 2
        rgbsrc white
        rgbsrc constant 0.1 0.2 0.3
        rgbsrc vertex
        rgbsrc lighting
        alphasrc wave square 1 0 0 1
        alphasrc white
        alphasrc constant 0.75
        alphasrc vertex
        color metal 1 0 0 1
        color main 0 1 0 1
        color deco 0 0 1 1
        color deco2 1 1 0 1
        color emission 0.5 0.5 0.5 1
        color pbr_mettalic 0.1
        color pbr_ao 0.2
        color pbr_emission 0.3
        color pbr_smoothness 0.4
        texmod rotate 1 2 3
        texmod scroll 0.5 0.25
        texmod stepscroll 1 2 3
        texmod turb 1 2 3
        texmod scale 2 2
        compilewith lit_ DEFINE_A
        compilewith fog _FOG
        uniform1 1.5
        uniform2 2.5
        uniform3 3.5
        uniform4 4.5
    }
    {
        texmod translate 1 2
        texmod angle 1 2 3
        texmod magn 1 2 3
        rgbsrc wave triangle 0 1 0 1
        alphasrc wave sawtooth 0 1 0 1
        rgbsrc wave invsawtooth 0 1 0 1
        alphasrc wave inversesawtooth 0 1 0 1
        blendfunc gl_dst_color gl_zero
    }
}
)";
}

namespace {

// Texture name and uniform1 carry the same stage number, which shows which stages a reader kept.
// The sort after the stages and the shader after_ten reveal whether reading continued at the right
// place.
std::string tenStages() {
    std::string text = "ten_stages\n{\n";
    for (int i = 0; i < 10; ++i)
        text += "    { tex map stage_" + std::to_string(i) + " uniform1 " + std::to_string(i) + " }\n";
    return text + "    sort 7\n}\nafter_ten { sort 3 }\n";
}

} // namespace

// Several texts put a valid part behind the odd one, such as next_one after the negative frame
// count, to show where reading resumes. The comment in quoted_and_comments ends at its newline, so
// sort 4 counts and sort 9 does not.
std::vector<std::pair<std::string, std::string>> shaderEdgeCases() {
    return {
        {"empty_body", "a { }\n"},
        {"missing_brace", "first { sort 2 }\nbroken sort 4\nnever { sort 5 }\n"},
        {"cut_body", "cut { sort 3 { tex map half"},
        {"unknown_words", "odd { wobble sort 6 { twirl tex map m1 } jiggle }\n"},
        {"quoted_and_comments", "\"spaced name\" { // sort 9\n sort 4 { tex map \"my tex\" } }\n"},
        {"ten_stages", tenStages()},
        {"negative_frames", "neg { { tex frames 10 -5 x y z } sort 4 }\nnext_one { sort 6 }\n"},
        {"repeated_name", "twice { sort 2 }\ntwice { sort 9 }\n"},
        {"case", "A { cull NONE }\na { CULL Front }\n"},
    };
}

std::string manyShaders(int count) {
    static const char* const kStageBodies[] = {
        "tex map tex_%d\n        rgbsrc lighting\n",
        "tex map tex_%d\n        blendfunc gl_dst_color gl_zero\n        rgbsrc vertex\n",
        "tex frames 8 3 tex_%d tex_%d_b tex_%d_c\n        blendfunc add\n        texmod scroll 0.1 0.2\n",
    };
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "shader_" + std::to_string(i) + "\n{\n    sort " + std::to_string(i % 17) + "\n";
        if (i % 5 == 0)
            text += "    cull none\n";
        // One to three stages, taken from the front of kStageBodies; the maximum must not exceed
        // its three entries. Shader 20 gets sort 20 % 17 = 3, cull none and 1 + 20 % 3 = 3 stages.
        const int stages = 1 + i % 3;
        for (int s = 0; s < stages; ++s) {
            std::string body = kStageBodies[s];
            // Replaces each placeholder in a copy of the template, since the third one has three
            // of them. The loop ends because the inserted digits can never form a new "%d".
            for (std::size_t at = body.find("%d"); at != std::string::npos; at = body.find("%d"))
                body.replace(at, 2, std::to_string(i));
            text += "    {\n        " + body + "    }\n";
        }
        text += "}\n";
    }
    return text;
}

Bytes solidPng(int width, int height, Rgba colour) {
    Bytes pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    constexpr int kRgbaColourType = 6;
    return image_fixtures::png(width, height, kRgbaColourType, 8, pixels);
}

// TGA stores true-colour pixels as blue, green, red, alpha, hence the swapped indices. The
// descriptor 0x28 combines the top-left origin bit (0x20) with 8 alpha bits.
Bytes solidTga(int width, int height, Rgba colour) {
    constexpr int kTrueColour = 2;
    constexpr int kTopLeftWithAlpha = 0x28;
    Bytes body;
    for (int i = 0; i < width * height; ++i)
        body.insert(body.end(), {colour[2], colour[1], colour[0], colour[3]});
    return image_fixtures::tga(kTrueColour, width, height, 32, kTopLeftWithAlpha, body);
}

// Packs the colour into 5, 6 and 5 bits and repeats one DXT1 block, so low bits are lost and the
// alpha in colour[3] is not used: 255, 128, 0 becomes 31, 32, 0, or 0xFC00. The block count rounds
// up, because a block covers 4 x 4 texels; a 5 x 4 picture needs two.
Bytes solidDds(int width, int height, Rgba colour) {
    const auto rgb565 =
        static_cast<std::uint16_t>(((colour[0] >> 3) << 11) | ((colour[1] >> 2) << 5) | (colour[2] >> 3));
    const Bytes block = image_fixtures::dxt1Block(rgb565, rgb565, 0);
    Bytes payload;
    for (int i = 0; i < ((width + 3) / 4) * ((height + 3) / 4); ++i)
        payload.insert(payload.end(), block.begin(), block.end());
    return image_fixtures::dds("DXT1", width, height, 1, payload);
}

// If the path cannot be opened, the stream is already in a failed state, the write does nothing
// and the result is false. Binary mode keeps newline bytes unchanged, which writeText relies on
// too.
bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFile(path, Bytes(text.begin(), text.end()));
}

} // namespace render_fixtures
