/*
 * Sets up the state the rest of the game reads: folders, language, options, mods, the store
 * connection and font indices, all held in globals. Support_Initialization fills the folders
 * first, because the options, mod and config lookups build their paths from GameFolder.
 * LoadGameOptions then derives the mod list, which steers the config and table lookups. Table
 * texts pass from a table file through one shared set of language copies, chosen by the current
 * language and its fallback. Screenshots and fonts go through the installed renderer.
 * Support_Finalization releases the store, the options and the language copies.
 */
#include "model/Support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/Hooks.h"
#include "platform/os/OS.h"
#include "platform/store/Store.h"

std::string GameFolder;
std::string LandscapeFolder;
std::string LandscapeShadersFolder;
std::string BuildingsFolder;
std::string ObjectsFolder;
std::string TreesFolder;
std::string PersonagesFolder;
std::string WeaponsFolder;
std::string ArenasFolder;
std::string ArenaShadersFolder;
std::string InterfaceFolder;
std::string WindowsFolder;
std::string InterfaceShadersFolder;
std::string MusicFolder;
std::string SavesFolder;
std::string ScenariosFolder;
std::string UserFolder;

// Null until Support_Initialization points it at GetTimeMs, so it must not be called earlier.
int32_t (*GameTimeSource)(bool sample) = nullptr;

// Owned here: LoadGameOptions creates it and FreeGameOptions deletes it. Null makes the next
// LoadGameOptions read the file again.
TIniFile* GameOptions = nullptr;
TStringArray ModNames;
// Relative to GameFolder and ending in a backslash, as in "Mods\Name\"; empty when no listed mod
// has a folder.
std::string ActiveModFolder;

const char* const LanguageNames[LanguageCount] = {"Rus", "Eng", "Deu", "Fra", "Bel", "Spa", "Por", "Pol", "Ukr"};
TLanguage CurrentLanguage = TLanguage::Rus;
std::string LanguageCode;
std::string LanguageSuffix;
TLanguage FallbackLanguage = TLanguage::Rus;

// One set serves whichever table was opened last. Opening another table replaces these copies, so
// a table's localized texts must be read before the next one is opened.
TIniFile* TableLangFiles[LanguageCount] = {};
bool TableLangPresent[LanguageCount] = {};
TTableTextSource TableTextSource = nullptr;

bool StorePresent = false;
// Slots count from 1, and slot 0 stays unused. LoadFonts writes up to slot 33, so FontSlotCount
// must not fall below that.
int32_t FontSlots[FontSlotCount + 1] = {};

namespace {

// Its functions are called only while StorePresent is true.
TStoreWrapper StoreWrapper;

std::string WithBackslash(const std::string& folder)
{
    // Empty stays empty, since a lone backslash would name the root of the drive.
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/')
        return folder;
    return folder + "\\";
}

} // namespace

// ---------------------------------------------------------------------------
// Languages

TLanguage LanguageFallbackOf(TLanguage language)
{
    // Rus and Eng are their own fallback; GetLanguageConfigPath relies on this to end its search.
    switch (language) {
    case TLanguage::Rus:
    case TLanguage::Bel:
    case TLanguage::Ukr:
        return TLanguage::Rus;
    default:
        return TLanguage::Eng;
    }
}

void SetGameLanguage(const std::string& optionValue)
{
    // The match ignores case: "deu" gives Deu, code "DEU", suffix "_Deu", fallback Eng and code
    // page 1252. An unknown value selects Rus but leaves code and suffix empty, unlike an explicit
    // "rus", which sets "RUS" and "_Rus".
    const std::string wanted = LowerCaseStr(optionValue);
    CurrentLanguage = TLanguage::Rus;
    LanguageCode.clear();
    LanguageSuffix.clear();
    for (int l = 0; l < LanguageCount; ++l) {
        if (wanted == LowerCaseStr(LanguageNames[l])) {
            CurrentLanguage = static_cast<TLanguage>(l);
            LanguageCode = UpperCaseStr(LanguageNames[l]);
            LanguageSuffix = std::string("_") + LanguageNames[l];
            break;
        }
    }
    // Must follow the loop, as both the fallback and the code page depend on the language just
    // chosen.
    FallbackLanguage = LanguageFallbackOf(CurrentLanguage);
    // The fonts and the file names read the game's texts in this code page.
    OS_SetAnsiCodePage(LanguageCodePage(CurrentLanguage));
}

int LanguageCodePage(TLanguage language)
{
    switch (language) {
    case TLanguage::Rus:
    case TLanguage::Bel:
    case TLanguage::Ukr:
        return CP_1251;
    case TLanguage::Pol:
        return CP_1250;
    default:
        return CP_1252;
    }
}

int GameCodePage()
{
    // Asks the system layer for the page in force, which SetGameLanguage sets; texts converted
    // before that call use whatever page was active then.
    return OS_AnsiCodePage();
}

std::string WideToGameAnsi(const std::u16string& text)
{
    return OS_WideToMultiByte(GameCodePage(), text);
}

// ---------------------------------------------------------------------------
// Unit start and end

bool (*CanWriteProgramFolder)(const std::string& folder) = OS_CanWriteFolder;

std::string ProgramWriteFolder()
{
    return ProgramWriteFolder(GameFolder);
}

std::string ProgramWriteFolder(const std::string& programFolder)
{
    // Diverts to the user's folder only when that folder is known and the program folder exists
    // but can't be written. A missing program folder is returned as it is, so the caller can't
    // assume the result exists.
    if (UserFolder.empty() || !PathDirExists(programFolder) || CanWriteProgramFolder(programFolder))
        return programFolder;
    // Remembers the user folder last reported, so repeated calls print the message once; a changed
    // UserFolder prints it again.
    static std::string saidFor;
    if (saidFor != UserFolder) {
        saidFor = UserFolder;
        // The user reads the folders as the system writes them.
        std::fprintf(stderr, "The program folder %s may not be written; screenshots and records go to %s\n",
                     OS_ResolvePath(programFolder).c_str(), OS_ResolvePath(UserFolder).c_str());
    }
    return UserFolder;
}

void SetGameFolders(const std::string& gameFolder)
{
    // Each folder is built from one assigned above it, so parents must stay before their children.
    // The names carry their closing backslash, which lets callers append a file name directly.
    GameFolder = WithBackslash(gameFolder);
    LandscapeFolder = GameFolder + "Landscape\\";
    LandscapeShadersFolder = LandscapeFolder + "Shaders\\";
    BuildingsFolder = LandscapeFolder + "Buildings\\";
    ObjectsFolder = LandscapeFolder + "Objects\\";
    TreesFolder = LandscapeFolder + "Trees\\";
    PersonagesFolder = GameFolder + "Personages\\";
    WeaponsFolder = PersonagesFolder + "Weapons\\";
    ArenasFolder = GameFolder + "Arenas\\";
    ArenaShadersFolder = ArenasFolder + "Shaders\\";
    InterfaceFolder = GameFolder + "Interface\\";
    WindowsFolder = InterfaceFolder + "Windows\\";
    InterfaceShadersFolder = InterfaceFolder + "Shaders\\";
    MusicFolder = GameFolder + "Music\\";
    SavesFolder = GameFolder + "Saves\\";
    ScenariosFolder = GameFolder + "Scenarios\\";
}

void Support_Initialization()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a nested call would return at once instead of running the
    // set-up twice.
    done = true;
    QX9_System_Init();
    // The unit's end runs with the engine's shut-down, before the collected
    // fatal-error text is shown.
    AddUnitShutdown(Support_Finalization);
    GameTimeSource = GetTimeMs;
    // Must come before the store check below, which looks for its libraries in GameFolder.
    SetGameFolders(ExePath);

    // The wrapper needs the store client beside it; without either there is
    // simply no store.
    StorePresent = false;
    if (FileExistsMask(GameFolder + StoreLibraryFileName("DuskmarchSteamAPI.dll")) &&
        FileExistsMask(GameFolder + StoreLibraryFileName("steam_api.dll")))
        StorePresent = StoreWrapper_Load(GameFolder + "DuskmarchSteamAPI.dll", StoreWrapper);
    // Start is called only after a successful load, when the wrapper's functions have been filled
    // in.
    if (StorePresent)
        StoreWrapper.Start();
}

void FreeGameOptions()
{
    // UserFolder is left alone; the next LoadGameOptions sets it anew because GameOptions is null
    // again.
    delete GameOptions;
    GameOptions = nullptr;
    ModNames.clear();
    ActiveModFolder.clear();
}

void Support_Finalization()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The wrapper is shut down while the flag still says it is loaded. Clearing the flag
    // afterwards makes later StoreSetAchievement calls return false instead of reaching a closed
    // store.
    if (StorePresent)
        StoreWrapper.Shutdown();
    StorePresent = false;
    FreeGameOptions();
    for (TIniFile*& copy : TableLangFiles) {
        delete copy;
        copy = nullptr;
    }
    // With no user folder, ProgramWriteFolder answers with the program folder again.
    UserFolder.clear();
}

// ---------------------------------------------------------------------------
// Game options and mods

void LoadGameOptions(const std::string& folder)
{
    // The file is read only once. A later call ignores its folder argument and just rebuilds the
    // mod list from the options in memory, so changed mod names take effect without losing unsaved
    // options.
    if (GameOptions == nullptr) {
        GameOptions = new TIniFile();
        if (!folder.empty()) {
            UserFolder = WithBackslash(folder);
        } else {
            std::string local = GetShellFolder(CSIDL_LOCAL_APPDATA);
            // Without a per-user data folder the copy lives beside the program.
            UserFolder = local.empty() ? GameFolder + "User\\" : WithBackslash(local) + "Duskmarch\\";
        }
        const std::string userFile = UserFolder + "Options_Game.ini";
        if (PathDirExists(UserFolder) && FileExistsMask(userFile)) {
            GameOptions->Load(userFile);
        } else {
            GameOptions->Load(GameFolder + "Options_Game.ini");
            if (!PathDirExists(UserFolder))
                OS_CreateDirectory(UserFolder);
            // The defaults stay in memory when the copy can't be written, so
            // the game still starts; later saves aim at the user's file.
            if (GameOptions->Save(userFile)) {
                GameOptions->Load(userFile);
            } else {
                GameOptions->FolderName = ExtractPathStr(userFile);
                GameOptions->FileName = ExtractNameStr(userFile);
            }
        }
    }

    ModNames.clear();
    if (GameOptions->SelectSection("Main") && GameOptions->KeyExists("ModName")) {
        const int32_t count = GameOptions->ValueCount("ModName");
        // The values of a key are numbered from 1.
        for (int32_t i = 1; i <= count; ++i) {
            std::string name = TrimStr(GameOptions->ReadString("ModName", i));
            // A mod is a folder in "Mods": a name that is a path ("..",
            // "a\b") would take files from elsewhere, and one holding a
            // control character (a NUL cuts the path short) is no folder's
            // name; either names none.
            const bool control =
                std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
            if (control || name == "." || name == ".." || name.find_first_of("\\/") != std::string::npos)
                name.clear();
            // A refused name is still added, as an empty entry, so entry i keeps matching value i
            // + 1 of the key. Loops over ModNames must therefore skip empty names.
            ModNames.push_back(name);
        }
    }

    ActiveModFolder.clear();
    // The first listed mod with a folder becomes the active one and alone supplies config files.
    // ResolveModFile works the other way round: it asks all listed mods and lets the last one win.
    for (const std::string& name : ModNames) {
        if (name.empty())
            continue;
        if (PathDirExists(GameFolder + "Mods\\" + name + "\\")) {
            ActiveModFolder = "Mods\\" + name + "\\";
            break;
        }
    }
}

std::string ResolveModFile(const std::string& path)
{
    // The prefix is cut by length without being compared, so the path must begin with GameFolder.
    // With "C:\Game\" as GameFolder, "C:\Game\Interface\A.tga" leaves "Interface\A.tga". A path no
    // longer than the prefix leaves nothing and is returned unchanged below.
    std::string relative = path.size() > GameFolder.size() ? path.substr(GameFolder.size()) : std::string();
    relative = LowerCaseStr(relative);
    const size_t mods = relative.find("mods\\");
    if (mods != std::string::npos)
        relative.erase(0, mods + 5);
    if (relative.empty())
        return path;
    std::string result = path;
    // Every listed mod is asked: the last one that has the file wins.
    for (const std::string& mod : ModNames) {
        if (mod.empty())
            continue;
        const std::string candidate = GameFolder + "Mods\\" + mod + "\\" + relative;
        if (FileExistsMask(candidate))
            result = candidate;
    }
    return result;
}

std::vector<std::string> ConfigFileCandidates(const std::string& name)
{
    std::vector<std::string> candidates;
    if (name.empty())
        return candidates;
    // The order is the preference: GetConfigFilePath takes the first candidate that exists, so the
    // mod's file hides the installed one.
    if (!ActiveModFolder.empty())
        candidates.push_back(GameFolder + ActiveModFolder + "Config\\" + name);
    candidates.push_back(GameFolder + "Config\\" + name);
    return candidates;
}

std::string GetConfigFilePath(const std::string& name)
{
    for (const std::string& candidate : ConfigFileCandidates(name))
        if (FileExistsMask(candidate))
            return candidate;
    return std::string();
}

namespace {

std::string FindLanguageCopy(const std::string& name, TLanguage language)
{
    // The language names both the subfolder and the extension: "Units.ini" in Deu is looked up as
    // "Config\Deu\Units.Deu", first under the active mod, then under the game folder.
    const std::string lang = LanguageNames[static_cast<int>(language)];
    const std::string file = ChangeExtStr(name, "." + lang);
    if (!ActiveModFolder.empty()) {
        const std::string fromMod = GameFolder + ActiveModFolder + "Config\\" + lang + "\\" + file;
        if (FileExistsMask(fromMod))
            return fromMod;
    }
    const std::string installed = GameFolder + "Config\\" + lang + "\\" + file;
    return FileExistsMask(installed) ? installed : std::string();
}

} // namespace

std::string GetLanguageConfigPath(const std::string& name, TLanguage language, bool withFallback)
{
    // The range check protects the LanguageNames lookup in FindLanguageCopy, which has none of its
    // own.
    if (name.empty() || static_cast<int>(language) >= LanguageCount)
        return std::string();
    std::string found = FindLanguageCopy(name, language);
    if (!found.empty() || !withFallback)
        return found;
    const TLanguage fallback = LanguageFallbackOf(language);
    // Searching again for the same language would only repeat the failed lookup.
    if (fallback == language)
        return std::string();
    return FindLanguageCopy(name, fallback);
}

namespace {

// The table (language -1) or one language copy of it, loaded; nullptr when
// that file is missing.
TIniFile* OpenTableText(const std::string& name, int language)
{
    // A set source replaces the disk completely: a null answer means the file is missing, and no
    // path is tried. The caller owns the returned object in both branches.
    if (TableTextSource != nullptr) {
        const std::string* text = TableTextSource(name, language);
        if (text == nullptr)
            return nullptr;
        auto* ini = new TIniFile();
        ini->LoadFromMemory(language < 0 ? name : ChangeExtStr(name, "." + std::string(LanguageNames[language])),
                            *text);
        return ini;
    }
    // The fallback is off, so a slot never holds another language's copy. ReadTableText falls back
    // for single texts instead.
    const std::string path =
        language < 0 ? GetConfigFilePath(name) : GetLanguageConfigPath(name, static_cast<TLanguage>(language), false);
    if (path.empty())
        return nullptr;
    auto* ini = new TIniFile();
    ini->Load(path);
    return ini;
}

} // namespace

bool OpenTableFiles(TIniFile*& tableFile, const std::string& name)
{
    // Opened before anything is deleted, so a missing table returns false with the old table and
    // its copies intact.
    TIniFile* table = OpenTableText(name, -1);
    if (table == nullptr)
        return false;
    // The caller's pointer must be null or own its object, since the old table is deleted here.
    delete tableFile;
    tableFile = table;
    // Every slot is replaced, including those with no file for this table; otherwise texts of the
    // previous table would stay readable under the new one.
    for (int l = 0; l < LanguageCount; ++l) {
        delete TableLangFiles[l];
        TableLangFiles[l] = OpenTableText(name, l);
        TableLangPresent[l] = TableLangFiles[l] != nullptr;
    }
    return true;
}

void CloseTableFiles(TIniFile*& tableFile)
{
    delete tableFile;
    tableFile = nullptr;
    // The copies are freed whichever table they belong to, so closing an older table also drops
    // those of the table opened last.
    for (int l = 0; l < LanguageCount; ++l) {
        delete TableLangFiles[l];
        TableLangFiles[l] = nullptr;
        TableLangPresent[l] = false;
    }
}

namespace {

// The key's text in the copy of a language, when the copy is loaded and has
// the section; false otherwise.
bool ReadCopyText(TLanguage language, const std::string& section, const std::string& key, std::u16string& text)
{
    const int l = static_cast<int>(language);
    if (l >= LanguageCount || !TableLangPresent[l] || TableLangFiles[l] == nullptr)
        return false;
    if (!TableLangFiles[l]->SelectSection(section))
        return false;
    // The result is true even when the text comes back empty, and the caller's text is overwritten
    // either way. The caller tells "no copy or section" from "empty text" by the return value.
    text = TableLangFiles[l]->ReadWideString(key, -1);
    return true;
}

} // namespace

std::u16string ReadTableText(TIniFile& tableFile, const std::string& key)
{
    // The caller must have selected the section in the table. The table's own text survives only
    // when the current language has no copy or its copy lacks that section. If the copy has the
    // section but gives an empty text, the fallback language decides, and the result may stay
    // empty.
    std::u16string text = tableFile.ReadWideString(key, -1);
    const std::string section = tableFile.SectionName(tableFile.CurrentSection);
    if (ReadCopyText(CurrentLanguage, section, key, text) && text.empty()) {
        std::u16string fallback;
        if (ReadCopyText(FallbackLanguage, section, key, fallback))
            text = fallback;
    }
    return text;
}

std::u16string ReadLocalizedKey(TIniFile& ini, const std::string& key, const std::string& languageName)
{
    // The first non-empty text wins. For key "Name" and language "Deu" the order is NameDeu,
    // NameEng, Nameeng, Name_Eng, NameENG.
    const std::string suffixes[] = {languageName, "Eng", "eng", "_Eng", "ENG"};
    for (const std::string& suffix : suffixes) {
        std::u16string text = ini.ReadWideString(key + suffix, -1);
        if (!text.empty())
            return text;
    }
    return std::u16string();
}

bool StoreSetAchievement(const std::string& identifier)
{
    // The function pointer is checked separately, because a loaded wrapper may not provide it.
    if (!StorePresent || StoreWrapper.SetAchievement == nullptr)
        return false;
    return StoreWrapper.SetAchievement(identifier.c_str()) != 0;
}

// ---------------------------------------------------------------------------
// Fonts

void LoadFonts(const std::string& folder)
{
    TRenderHooks& render = RenderHooks();
    const int32_t f11 = render.Font_Load(folder + "Candara_11px_white.ini");
    const int32_t f13 = render.Font_Load(folder + "Candara_13px_white.ini");
    const int32_t f15 = render.Font_Load(folder + "Candara_15px_white.ini");
    const int32_t f17 = render.Font_Load(folder + "Candara_17px_white.ini");
    const int32_t f19 = render.Font_Load(folder + "Candara_19px_white.ini");
    const int32_t f21 = render.Font_Load(folder + "Candara_21px_white.ini");
    const int32_t f23 = render.Font_Load(folder + "Candara_23px_white.ini");
    const int32_t f23Stroke = render.Font_Load(folder + "Candara_23px_stroke.ini");
    const int32_t f25 = render.Font_Load(folder + "Candara_25px_white.ini");
    const int32_t f30 = render.Font_Load(folder + "Candara_30px_white.ini");
    const int32_t numbers = render.Font_Load(folder + "Arial_9px_numbers.ini");

    // Colour and alpha are set on a clone because several slots share one font index; changing the
    // font itself would turn all of them grey.
    auto grey = [&render](int32_t font, bool halfAlpha) {
        const int32_t clone = render.Font_Clone(font);
        render.Font_SetColor(clone, 140, 140, 140);
        if (halfAlpha)
            render.Font_SetAlpha(clone, 130);
        return clone;
    };

    FontSlots[1] = f13;
    FontSlots[2] = f15;
    FontSlots[3] = f19;
    FontSlots[4] = f19;
    FontSlots[5] = f21;
    FontSlots[6] = grey(f21, true);
    FontSlots[7] = grey(f23, true);
    FontSlots[8] = f25;
    FontSlots[9] = f25;
    FontSlots[10] = f25;
    FontSlots[11] = grey(f25, false);
    FontSlots[12] = FontSlots[4];
    FontSlots[13] = f13;
    FontSlots[14] = f15;
    FontSlots[15] = numbers;
    // The white sizes fill slots 16 to 23 in ascending order, so the 23px font lands in slot 22.
    const int32_t sizes[] = {f11, f13, f15, f17, f19, f21, f23, f25};
    for (int i = 0; i < 8; ++i)
        FontSlots[16 + i] = sizes[i];
    // Slots 24 to 33 repeat the sizes with the stroke font and the 30px font added: the stroke
    // font is slot 31, the 30px font slot 33. Both orders are fixed, as a slot's number is its
    // only identity.
    const int32_t loaded[] = {f11, f13, f15, f17, f19, f21, f23, f23Stroke, f25, f30};
    for (int i = 0; i < 10; ++i)
        FontSlots[24 + i] = loaded[i];
}

// ---------------------------------------------------------------------------
// Screenshots

bool SaveScreenshotTGA(int32_t renderTarget, const std::string& fileName, const TRect& rect)
{
    // Refused before locking, so this return has nothing to unlock.
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top)
        return false;
    TRenderHooks& render = RenderHooks();
    TRenderTargetLock lock;
    if (!render.RenderTarget_LockRead(renderTarget, lock))
        return false;
    // The rectangle is clipped to the surface: columns -10 to 100 of a target 80 wide become 0 to
    // 80. One wholly outside ends with a width or height of zero or less and is refused below.
    const int32_t left = std::max(rect.Left, 0);
    const int32_t top = std::max(rect.Top, 0);
    const int32_t right = std::min(rect.Right, lock.Width);
    const int32_t bottom = std::min(rect.Bottom, lock.Height);
    // The header holds 16-bit sizes.
    const int32_t w = std::min(right - left, 65535);
    const int32_t h = std::min(bottom - top, 65535);
    // A pitch below four bytes per pixel would make the row reads overlap or run past the surface.
    // From here on the target is locked, and each return must unlock it first.
    if (lock.Bits == nullptr || w <= 0 || h <= 0 || lock.Pitch < lock.Width * 4) {
        render.RenderTarget_Unlock(renderTarget);
        return false;
    }

    // An 18-byte TGA header, then three bytes per pixel: a 2 x 2 picture takes 18 + 12 = 30 bytes.
    // The zero fill covers the header fields not set below.
    std::vector<uint8_t> file(18 + static_cast<size_t>(w) * h * 3, 0);
    // Type 2 is uncompressed true colour. Sizes are stored low byte first: a width of 1920
    // (0x0780) becomes 0x80, 0x07.
    file[2] = 2;
    file[12] = static_cast<uint8_t>(w & 0xFF);
    file[13] = static_cast<uint8_t>(w >> 8);
    file[14] = static_cast<uint8_t>(h & 0xFF);
    file[15] = static_cast<uint8_t>(h >> 8);
    file[16] = 24;
    // Marks the first row as the top one, matching the surface, so rows are copied without
    // flipping.
    file[17] = 0x20;
    uint8_t* out = file.data() + 18;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = lock.Bits + static_cast<size_t>(top + y) * lock.Pitch + static_cast<size_t>(left) * 4;
        for (int32_t x = 0; x < w; ++x) {
            // Takes blue, green and red, already in TGA order, and drops the alpha byte.
            std::memcpy(out, row + x * 4, 3);
            out += 3;
        }
    }
    // The pixels are copied by now, so the target isn't held locked during the disk write.
    render.RenderTarget_Unlock(renderTarget);
    return OS_WriteFileAtomic(fileName, file.data(), file.size());
}
