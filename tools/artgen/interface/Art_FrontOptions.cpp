// The options, tutorials and credits pictures: the options panel with its
// page tabs, choice buttons, check boxes and volume bars; the tutorials'
// frame, close and exit buttons, list marker and one picture per tutorial
// page and language (its title, its explanation and its page number written
// on it); the candle's flame and glow.
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "tools/artgen/canvas/ArtText.h"
#include "tools/artgen/interface/Art_Interface.h"

using namespace InterfaceLook;
using namespace ArtShapes;
using namespace ArtSymbols;

namespace {

// The index ties each look to the suffix in LookSuffixes, so the two arrays must change together.
// The disabled look must stay last, because SaveBar walks only the first three entries and so
// leaves it out.
const TLook Looks[4] = {LookNormal, LookHover, LookPressed, LookDisabled};
// The resting look has an empty suffix, so its file carries the plain name.
const char* const LookSuffixes[4] = {"", "_Hover", "_Pressed", "_Disabled"};

// Writes one plate per look under a shared base, which already holds the folder. With the base
// ending in "Page" the files are Page.tga, Page_Hover.tga, Page_Pressed.tga and Page_Disabled.tga.
// All four have the same size and corner radius, so a button keeps its outline when its look
// changes.
void SaveButtonLooks(TArtOutput& out, const std::string& base, int width, int height, float radius)
{
    for (int i = 0; i < 4; i++)
        Save(out, base + LookSuffixes[i] + ".tga", Plate(width, height, radius, Looks[i], 0.95f));
}

// Both states start from the same 32-pixel slot, so swapping one picture for the other does not
// shift the box on the screen.
TArtCanvas OptionCheck(bool checked)
{
    // The state goes to the slot as well as to the tick below, so the two pictures can differ in
    // more than the mark.
    TArtCanvas c = Slot(32, 32, WithAlpha(ParchmentDeep, 230), checked);
    // The tick is centred on (16, 16), the middle of the slot, and must come after it to lie on
    // top.
    if (checked)
        Emblem(c, Place(CheckShape(), 16, 16, 11), BronzeGlow);
    return c;
}

// The volume bar's groove, its two arrows and its knob.
void SaveBar(TArtOutput& out, const std::string& folder)
{
    // The groove's picture is 28 high, like the arrows and the knob, so all the parts line up when
    // laid at the same height.
    TArtCanvas groove(474, 28);
    // The channel runs from 8 to 20 down, leaving 8 pixels above and below it. Its corner radius
    // of 6 is half its height of 12, which makes the ends fully round.
    groove.FillShape(Box(2, 8, 470, 12, 6), WithAlpha(ParchmentDeep, 240));
    groove.FillShape(Outline(Box(2, 8, 470, 12, 6), 1.5f), Bronze);
    Save(out, folder + "BarGroove.tga", groove);
    // Three passes give the resting, hover and pressed arrows. There is no picture of a disabled
    // arrow.
    for (int i = 0; i < 3; i++) {
        // Despite its name, this canvas holds the arrow pointing right, and it is saved as
        // BarRight. The one pointing left is made from it below.
        TArtCanvas left = RoundButton(28, ArrowRightShape(), BronzeLight, Looks[i]);
        TArtCanvas mirrored(28, 28);
        // Copies every pixel to the opposite column: 0 goes to 27, 10 to 17 and 27 to 0. The 27 is
        // the width less one and must follow the button's size if that changes. The whole button
        // is flipped, its shading included, not just the arrow.
        for (int y = 0; y < 28; y++)
            for (int x = 0; x < 28; x++)
                mirrored.Set(27 - x, y, left.Get(x, y));
        // The right arrow points right; the left one is its mirror image.
        Save(out, folder + "BarRight" + LookSuffixes[i] + ".tga", left);
        // Uses the same suffix as the right arrow, so both arrows have the same set of looks.
        Save(out, folder + "BarLeft" + LookSuffixes[i] + ".tga", mirrored);
    }
    // The knob is drawn one look further on than its file name says: at rest it wears the hover
    // look, and under the pointer the pressed one. It has no pressed or disabled file.
    Save(out, folder + "BarKnob.tga", Plate(18, 28, 5, LookHover, 1));
    Save(out, folder + "BarKnob_Hover.tga", Plate(18, 28, 5, LookPressed, 1));
}

// Writes the options screen's pictures into one folder. The panel, the well and the buttons are
// separate files, so their sizes here have to agree with the places the screen gives them.
void SaveOptionsArt(TArtOutput& out)
{
    const std::string folder = "Windows\\Options\\";
    SaveShown(out, folder + "OptionsPanel.tga", Plate(1120, 860, 24, LookNormal, 0.95f));
    // The well is 80 pixels narrower than the panel, which leaves 40 at either side when it is
    // centred.
    TArtCanvas well(1040, 560);
    // The fill is partly clear, so the panel's brown shows through and the well reads as a darker
    // part of it.
    well.FillShape(Box(0, 0, 1040, 560, 12), WithAlpha(ParchmentDeep, 150));
    // The outline's box lies one pixel inside the fill on every side, to leave room for the stroke
    // at the picture's border. The paper below is outlined in the same way.
    well.FillShape(Outline(Box(1, 1, 1038, 558, 12), 1.5f), BronzeDark);
    Save(out, folder + "PageWell.tga", well);
    SaveButtonLooks(out, folder + "Page", 250, 50, 10);
    SaveButtonLooks(out, folder + "Choice", 176, 44, 9);
    SaveButtonLooks(out, folder + "Action", 240, 52, 10);
    Save(out, folder + "Check_Off.tga", OptionCheck(false));
    Save(out, folder + "Check_On.tga", OptionCheck(true));
    // Unlike the well, this paper has an opaque fill, so what lies behind it does not tint it.
    TArtCanvas paper(500, 120);
    paper.FillShape(Box(0, 0, 500, 120, 10), ArtRGB(0xFFE6D6AC));
    paper.FillShape(Outline(Box(1, 1, 498, 118, 10), 1.5f), Bronze);
    Save(out, folder + "LevelPaper.tga", paper);
    SaveBar(out, folder);
}

// A tutorial's pages: the title and the explanation of each page in English
// and in Russian, the controls named as the screens take them.
struct TTutorialPage {
    // Index 0 is English and 1 is Russian, here and in Text. TutorialPage takes the same number as
    // its language argument. A third language would need longer arrays, its own footer words and
    // another save in SaveTutorialsArt.
    const char* Title[2];
    // Each "\n" starts a new paragraph with extra space above it. The whole text must fit the leaf
    // in both languages, or TutorialPage throws.
    const char* Text[2];
};

// One tutorial with its pages in reading order. Its place in TutorialArt is the "kind" that
// selects its symbol and sky colour.
struct TTutorialArt {
    // The stem of the picture's file name, without page number, language or extension. The error
    // for an overlong text names it too.
    const char* Image;
    // The number of pages also decides the file names: a single page gets no number, while several
    // are numbered from 1. Giving Tutor_Tent a second page would turn Tutor_Tent_Eng.DDS into
    // Tutor_Tent1_Eng.DDS and add Tutor_Tent2_Eng.DDS.
    std::vector<TTutorialPage> Pages;
};

// The order matters: TutorialPage matches entries by position with its six symbols and six
// colours, so the map gets the flag and the battle the sword. Inserting an entry in the middle
// shifts the later ones to other symbols. In each page the first pair of strings is the title and
// the second the text, English before Russian.
const TTutorialArt TutorialArt[] = {
    {"Tutor_Map",
     {{{"Map: riding out", "Карта: в путь"},
       {"Your company is the army under your banner. The journal (J) lists your quests and marks their places.\n"
        "Left click on the ground: the company marches there along the road it shows.\n"
        "Left click on a town, a castle or an army: the company goes to it and enters or meets it.\n"
        "Left click while it marches: the company halts.\n"
        "Mouse wheel: zoom in and out. Hold the right button and move the mouse: turn the view.",
        "Ваш отряд — армия под вашим знаменем. Журнал (J) перечисляет задания и отмечает их места.\n"
        "Щелчок левой кнопкой по земле: отряд идёт туда по показанной дороге.\n"
        "Щелчок по городу, замку или армии: отряд идёт к ним, входит в город или встречает армию.\n"
        "Щелчок во время марша: отряд останавливается.\n"
        "Колесо мыши: приблизить и отдалить вид. Правая кнопка и движение мыши: повернуть вид."}},
      {{"Map: towns and roads", "Карта: города и пути"},
       {"Roads are the quickest way. Woods, hills and marsh slow the march; deep water is crossed only at a ford "
        "or a bridge.\n"
        "Towns, castles, villages and taverns open when the company reaches them: hire men, buy and sell, hear the "
        "news.\n"
        "Armies that seek a fight come at you when you pass near them: a stronger one is better avoided.\n"
        "The camp (T) shows your army, its wounds and its gear.",
        "Быстрее всего идти по дорогам. Лес, холмы и болото замедляют марш; глубокую воду переходят только вброд "
        "или по мосту.\n"
        "Города, замки, деревни и таверны открываются, когда отряд до них доходит: здесь нанимают людей, покупают "
        "и продают, узнают новости.\n"
        "Армии, ищущие боя, нападают, когда вы проходите рядом: от более сильной лучше уйти.\n"
        "Лагерь (T) показывает вашу армию, её раны и снаряжение."}},
      {{"Map: day and night", "Карта: день и ночь"},
       {"Time runs while the company marches. Space pauses it and lets it run again; + and − on the numeric pad "
        "make it faster or slower.\n"
        "The time panel shows the hour. At night the land grows dark and blue, but roads, towns and armies stay "
        "in sight.\n"
        "Every day brings the income of your towns.\n"
        "F5 saves the game at once and F8 loads that save; Esc opens the menu; F1 shows these pages.",
        "Пока отряд в пути, время идёт. Пробел ставит его на паузу и пускает снова; + и − на цифровой клавиатуре "
        "ускоряют и замедляют его.\n"
        "Панель времени показывает час. Ночью земля темнеет и синеет, но дороги, города и армии остаются видны.\n"
        "Каждый день приносит доход ваших городов.\n"
        "F5 сразу сохраняет игру, F8 загружает это сохранение; Esc открывает меню; F1 показывает эти страницы."}}}},
    {"Tutor_Assault",
     {{{"An assault: the walls", "Штурм: стены"},
       {"A castle or a town held by an enemy opens its gates only to force. Lead the company to its gate and the "
        "assault window opens.\n"
        "It sets your army against the defenders of the walls.\n"
        "Attack begins the battle at the walls; Withdraw leads the company away without a fight.",
        "Замок или город в руках врага открывает ворота только силе. Подведите отряд к его воротам, и откроется "
        "окно штурма.\n"
        "В нём ваша армия стоит против защитников стен.\n"
        "«Атаковать» начинает бой у стен; «Отступить» уводит отряд без боя."}},
      {{"An assault: the odds", "Штурм: расклад сил"},
       {"Count before you strike: the defenders fight from behind their walls, and a garrison is often strong.\n"
        "Heal the wounded and hire men first: T opens the camp, towns and castles hire.\n"
        "A won assault gives you the place: its income, its hiring and its shop become yours.",
        "Прежде чем ударить, сочтите силы: защитники бьются из-за стен, а гарнизон часто силён.\n"
        "Сначала вылечите раненых и наймите людей: T открывает лагерь, нанимают в городах и замках.\n"
        "Удачный штурм отдаёт вам это место: его доход, наём и лавка становятся вашими."}}}},
    {"Tutor_Tent",
     {{{"The camp", "Лагерь"},
       {"T opens the camp, where the company rests between marches.\n"
        "Inventory: drag an item onto a personage's cell to put it on; when it does not fit, its hint says why.\n"
        "Character: the personage's health, attack and defences.\n"
        "Upgrade and Skills: spend the points a new level brings.\n"
        "Army: the personages who march with you.",
        "T открывает лагерь, где отряд отдыхает между маршами.\n"
        "Инвентарь: перетащите предмет в ячейку персонажа, чтобы надеть его; если он не подходит, подсказка "
        "объяснит почему.\n"
        "Персонаж: здоровье, атака и защита персонажа.\n"
        "Развитие и Умения: здесь тратят очки, которые приносит новый уровень.\n"
        "Армия: персонажи, которые идут с вами."}}}},
    {"Tutor_Building",
     {{{"A town: hiring", "Город: наём"},
       {"Walk into a town, a castle or a tavern to open its window. Its tabs: Encounters, Hire, Market, Actions "
        "and Garrison.\n"
        "Hire: choose a personage and hire him for the gold shown. Leadership limits how many can follow you.\n"
        "Encounters: the people met here. Talk or Listen to learn what they know.",
        "Войдите в город, замок или таверну, чтобы открыть их окно. Вкладки: Встречи, Наём, Рынок, Действия и "
        "Гарнизон.\n"
        "Наём: выберите персонажа и наймите его за указанное золото. Лидерство ограничивает, сколько людей может "
        "идти с вами.\n"
        "Встречи: люди, которых здесь можно встретить. «Беседа» или «Слушать» — и вы узнаете, что им известно."}},
      {{"A town: trade", "Город: торговля"},
       {"Market: the merchant's wares have a Buy button and their price, your own goods a Sell button.\n"
        "Each town sells what its land gives and pays its own price: a village by the lake has fish, not swords.\n"
        "Potions heal wounds and restore health; weapons and armour are put on in the camp (T).\n"
        "The exit button leaves the building; the company stands at its gate.",
        "Рынок: у товаров торговца есть кнопка «Купить» и цена, у ваших вещей — кнопка «Продать».\n"
        "Каждый город продаёт то, что даёт его земля, и платит свою цену: в деревне у озера есть рыба, а не мечи.\n"
        "Зелья лечат раны и восстанавливают здоровье; оружие и доспехи надевают в лагере (T).\n"
        "Кнопка выхода выводит из здания; отряд остаётся у его ворот."}}}},
    {"Tutor_Battle",
     {{{"The battle: turns", "Бой: ходы"},
       {"A battle is fought on a field of hexagons, round after round. In each round every fighter acts once, the "
        "one with the highest initiative first.\n"
        "When one of yours has its turn, you give its order; the computer leads the others.\n"
        "Wait lets a fighter act later in the round. F3 finishes the battle at once; Esc opens the battle menu.",
        "Бой идёт на поле из шестиугольников, раунд за раундом. В каждом раунде каждый боец действует один раз, "
        "первым — тот, у кого выше инициатива.\n"
        "Когда ходит ваш боец, приказ отдаёте вы; остальными управляет компьютер.\n"
        "«Ждать» переносит ход бойца на конец раунда. F3 сразу завершает бой; Esc открывает меню боя."}},
      {{"The battle: moving", "Бой: передвижение"},
       {"Left click on a free hexagon within the fighter's reach: the fighter moves there.\n"
        "Horsemen go further than men on foot. Archers and mystics are best kept behind the men with shields.\n"
        "Mouse wheel: zoom in and out.",
        "Щелчок левой кнопкой по свободной клетке в пределах хода бойца: боец идёт туда.\n"
        "Всадники ходят дальше пеших. Лучников и мистиков лучше держать за спинами щитоносцев.\n"
        "Колесо мыши: приблизить и отдалить вид."}},
      {{"The battle: striking", "Бой: удар"},
       {"Left click on an enemy: the fighter strikes him, walking up to him first when he can reach him.\n"
        "Archers shoot from afar. Melee defence guards against blows, ranged defence against shots, magic defence "
        "against spells.\n"
        "A mystic casts from the spell book: choose a spell, then its target.\n"
        "Point at a fighter to see his health and what your strike would do.",
        "Щелчок левой кнопкой по врагу: боец бьёт его, а если может дойти, сначала подходит к нему.\n"
        "Лучники стреляют издалека. Защита от ближнего боя бережёт от ударов, защита от стрел — от выстрелов, "
        "защита от магии — от заклинаний.\n"
        "Мистик колдует по книге заклинаний: выберите заклинание, затем цель.\n"
        "Наведите курсор на бойца, чтобы увидеть его здоровье и исход вашего удара."}}}},
    {"Tutor_Journal",
     {{{"The journal", "Журнал"},
       {"J opens the journal: the quests you hold, the ones done and the news of the road.\n"
        "Its map shows the land, and a marker stands where a quest leads. The mouse wheel zooms the map.\n"
        "Follow the first quest's marker: it leads to the company's first fight.",
        "J открывает журнал: ваши задания, выполненные задания и дорожные новости.\n"
        "Его карта показывает край, а метка стоит там, куда ведёт задание. Колесо мыши приближает карту.\n"
        "Идите к метке первого задания: она ведёт к первому бою отряда."}}}},
};

// A tutorial page: the tutorial's symbol on the left, the page's title
// across the top, its explanation in dark ink on a light leaf, and "page n
// of m" under it when the tutorial has more than one page.
// The clear band at either side of a tutorial picture.
constexpr int TutorialPictureBand = 20;

// Draws from back to front: sky and rim, symbol column, title, leaf, text, page number. The
// indices are not checked here: kind must be a place in TutorialArt, page must count from 0 within
// that tutorial, and language must be 0 or 1. Heights follow h and widths follow w;
// TutorialPicture passes 1030 by 700, the size used in the figures below.
TArtCanvas TutorialPage(int kind, int page, int language, int w, int h)
{
    const TTutorialArt& art = TutorialArt[kind];
    const TTutorialPage& text = art.Pages[static_cast<size_t>(page)];
    TArtCanvas c(w, h);
    // Indexed by kind modulo 6, like the symbols. A seventh tutorial would share the first one's
    // colour and symbol unless both arrays and both divisors grow.
    const TArtColour skies[6] = {ArtRGB(0xFF35506A), ArtRGB(0xFF5A3A2A), ArtRGB(0xFF3A4A2A),
                                 ArtRGB(0xFF4A3A5A), ArtRGB(0xFF5A2A2A), ArtRGB(0xFF2A3A4A)};
    c.VerticalGradient(0, h, skies[kind % 6], ParchmentDeep);
    c.FillShape(Outline(Box(3, 3, w - 6, h - 6, 14), 5), Bronze);
    // One symbol per tutorial, one more copy for each further page.
    const TArtShape symbols[6] = {FlagShape(),           ShieldShape(), GobletShape(),
                                  CoinShape(0, 0, 0.9f), SwordShape(),  ScrollShape()};
    // The symbols' column runs from 30 to 280 across and from 100 to 630 down, level with the leaf
    // beside it. Its middle is at 155, where the symbols are centred.
    c.FillShape(Box(30, 100, 250, h - 170, 10), WithAlpha(ParchmentDark, 200));
    // The first page shows one symbol and the third shows three, at heights 190, 340 and 490. A
    // fourth would be centred at 640, below the column's end at 630, so this layout holds at most
    // three pages.
    for (int i = 0; i <= page; i++)
        PlacedEmblem(c, symbols[kind % 6], 155, 190.0f + 150.0f * static_cast<float>(i), 58, BronzeLight, 3);
    const std::string title = text.Title[language];
    const int titleSize = 40;
    // The title is measured in the same face and size it is drawn in; otherwise it would sit off
    // centre. It has to fit on one line of w - 60, which is 970 pixels. One line of 40 at spacing
    // 1.3 takes 52 and ends at 80, above the leaf at 100, while a second would run to 132.
    ArtText::DrawWrapped(c, title, (w - ArtText::LineWidth(title, titleSize, ArtText::TFace::Bold)) / 2.0f, 28, w - 60,
                         titleSize, Cream, ArtText::TFace::Bold);
    // The leaf spans 300 to 1000 across, which leaves 30 at the right, and 100 to 630 down, which
    // leaves 70 below for the page number.
    const float leafX = 300, leafY = 100, leafW = w - 330, leafH = h - 170;
    c.FillShape(Box(leafX, leafY, leafW, leafH, 10), ArtRGB(0xFFEBDDBA));
    c.FillShape(Outline(Box(leafX, leafY, leafW, leafH, 10), 2), BronzeDark);
    // The text keeps 24 pixels from the leaf's sides, so lines wrap at 652. Wrapping decides the
    // height, which is therefore known only once the text has been drawn.
    const float used = ArtText::DrawWrapped(c, text.Text[language], leafX + 24, leafY + 20, leafW - 48, 24, Ink);
    // Allows 20 pixels of margin above and below, so the text may take 490. A line of size 24
    // takes 31.2: fifteen lines in one paragraph make 468 and fit, sixteen make 499.2 and throw.
    // Paragraph gaps lower that number. Throwing stops the generator's work here instead of saving
    // a page with cut text.
    if (used > leafH - 40)
        throw TArtError(std::string("the explanation of ") + art.Image + " page " + std::to_string(page + 1) +
                        " runs off its leaf");
    // Counts the tutorial's pages rather than the pictures, so both languages show the same total.
    const size_t pages = art.Pages.size();
    if (pages > 1) {
        // Gives "Page 2 of 3" for page index 1 of three. Any language other than 1 gets the
        // English words.
        const std::string foot = (language == 1 ? "Страница " : "Page ") + std::to_string(page + 1) +
                                 (language == 1 ? " из " : " of ") + std::to_string(pages);
        // Measuring and drawing both use the default regular face at 24, which keeps the line
        // centred. It starts at 648 and takes about 31, so it lies between the leaf's end at 630
        // and the bronze rim.
        ArtText::DrawWrapped(c, foot, (w - ArtText::LineWidth(foot, 24)) / 2.0f, h - 52, w, 24, BronzeGlow);
    }
    return c;
}

// The page on a picture with a clear band at either side. The browser sets
// the picture 352 pixels into its 1490-wide frame, 13 pixels over the right
// edge of the list's paper (which ends at 365), and the frame's exit button
// 62 in from its right edge: the band keeps the page off the paper, and at
// this width the page's corner ends short of the button instead of under
// it. A pop-up centres the picture, and the bands keep the page centred.
TArtCanvas TutorialPicture(int kind, int page, int language)
{
    // With the band of 20 the page starts 372 pixels into the frame, 7 clear of the paper's edge
    // at 365. It is 1030 wide and ends at 1402, short of the button at 1428. Changing either the
    // width or the band moves both gaps.
    const int w = 1070, h = 700;
    TArtCanvas c(w, h);
    // The page is laid out at the narrower width and then shifted, so its own centring and margins
    // need not know about the bands.
    c.Draw(TutorialPage(kind, page, language, w - 2 * TutorialPictureBand, h), TutorialPictureBand, 0);
    return c;
}

// Writes the browser's frame, every page in both languages, the shared buttons and two plain
// fills. A text too long for its leaf throws out of the page loop, and the files after it are then
// not written.
void SaveTutorialsArt(TArtOutput& out)
{
    const std::string folder = "Windows\\Tutorials\\";
    // The browser's frame: the list on the left, the picture on the right.
    // It fits the narrowest interface (1500 wide, below 1500 x 1050 screens),
    // so no screen the game runs at cuts it.
    TArtCanvas frame = Plate(1490, 950, 26, LookNormal, 0.97f);
    // The list's paper covers 5 to 365 across. TutorialPicture's bands are worked out from that
    // right edge, so widening the paper means checking them again.
    frame.FillShape(Box(5, 100, 360, 760, 10), WithAlpha(ArtRGB(0xFFE6D6AC), 255));
    frame.FillShape(Outline(Box(5, 100, 360, 760, 10), 2), BronzeDark);
    SaveShown(out, folder + "Window_Tutor.DDS", frame);
    // Every page in English and in Russian; other languages fall back to
    // the English picture.
    for (int k = 0; k < static_cast<int>(std::size(TutorialArt)); k++) {
        // The index is passed on to TutorialPicture, which looks the same entry up again, so it
        // must count over TutorialArt itself.
        const TTutorialArt& t = TutorialArt[k];
        const int pages = static_cast<int>(t.Pages.size());
        for (int p = 0; p < pages; p++) {
            // Page index 0 of Tutor_Map gives Tutor_Map1, while the single page of Tutor_Tent
            // gives Tutor_Tent with no number.
            const std::string name = folder + t.Image + (pages > 1 ? std::to_string(p + 1) : "");
            SaveShown(out, name + "_Eng.DDS", TutorialPicture(k, p, 0));
            Save(out, name + "_Rus.DDS", TutorialPicture(k, p, 1));
        }
    }
    // These names differ from LookSuffixes: "_inactive" is the resting look, not the disabled one,
    // and "_active" is the look under the pointer. The next array must keep the same order.
    const char* const states[3] = {"_inactive", "_active", "_click"};
    const TLook looks[3] = {LookNormal, LookHover, LookPressed};
    for (int i = 0; i < 3; i++) {
        // The wide button and the round exit button are written in the same pass, so they share
        // one set of looks and suffixes.
        Save(out, std::string("Windows\\common\\button_main_menu_01") + states[i] + ".DDS",
             Plate(240, 56, 10, looks[i], 0.97f));
        Save(out, std::string("Windows\\common\\exit_button") + states[i] + ".DDS",
             RoundButton(48, CrossShape(), BronzeGlow, looks[i]));
    }
    // One even colour looks the same at any size, so a tiny picture is enough. It is fully opaque:
    // any see-through has to come from whoever draws it.
    Save(out, folder + "Shade.tga", TArtCanvas(4, 4, ArtRGB(0xFF000000)));
    TArtCanvas marker(400, 64);
    // An alpha of 110 out of 255 lets more than half of what lies under the marker show through,
    // so a line of text beneath it stays readable.
    marker.FillShape(Box(0, 0, 400, 64, 8), WithAlpha(BronzeLight, 110));
    Save(out, "Common\\marker.DDS", marker);
}

// Writes the two textures of the moving flame and then the still picture of the candle. The still
// picture has a glow at the wick but no flame shape of its own.
void SaveCandleArt(TArtOutput& out)
{
    // The particle systems take their textures by number: 1 the flame's
    // tongues, 2 the glow around it.
    const std::string folder = "Common\\Images\\Book_Candle\\";
    // The flame is built from the widest and most orange layer to the narrowest and whitest. Each
    // layer covers part of the one before, so changing the order would hide the bright core.
    TArtCanvas flame(32, 64);
    flame.Glow(Ellipse(16, 40, 7, 18), ArtRGB(0xFFFFB040), 8, 0, 0, 32, 64);
    flame.FillShape(Ellipse(16, 41, 5, 16), ArtRGB(0xFFFFE8A0));
    // The core spans 41 to 55 down, inside the tongue's 25 to 57, so the flame is brightest near
    // its foot and tapers into yellow above.
    flame.FillShape(Ellipse(16, 48, 3, 7), ArtRGB(0xFFFFFFF0));
    Save(out, folder + "Book_Candle1.TGA", flame);
    TArtCanvas glow(128, 128);
    // The glow is centred in a square picture, so it stays in place when turned or scaled about
    // its middle.
    glow.Glow(Circle(64, 64, 6), ArtRGB(0xFFFFC060), 56, 0, 0, 128, 128);
    Save(out, folder + "Book_Candle2.TGA", glow);

    // The end window's backdrop: a dark study, an open book and the candle
    // whose wick stands at the middle of the picture. The credits rise in
    // white over the right half, so the book lies open left of the candle
    // and the right half stays dark.
    const int w = 1280, h = 960;
    TArtCanvas c(w, h);
    // Light falls off with the distance from the middle. The full dark is reached 960 / 1.4, about
    // 686 pixels out. The corners are 800 away and would give 1.17, so the minimum holds the mix
    // at its end colour there.
    c.PaintRect(0, 0, w, h, [&](float x, float y) {
        const float d = std::hypot(x - w / 2.0f, y - h / 2.0f) / (w * 0.75f);
        return MixColour(ArtRGB(0xFF3A2614), ArtRGB(0xFF060403), std::min(d * 1.4f, 1.0f));
    });
    // The middle is (640, 480). Everything below is placed from it, so the book, the candle and
    // the glow keep their places relative to one another.
    const float cx = w / 2.0f, cy = h / 2.0f;
    // The book, open beside the candle (its spine 350 left of the wick).
    const float spine = cx - 350;
    // The spine is at 290, so the two pages together reach from 25 to 555 and stay inside the left
    // half. Each page is 15 pixels wider at its near edge than at its far one, which makes the
    // book lie flat. The 16 pixels left between them are the fold.
    c.FillShape(Polygon({spine - 250, cy + 300, spine - 8, cy + 276, spine - 8, cy + 420, spine - 265, cy + 440}),
                ArtRGB(0xFFCDB888));
    // The mirror image of the left page in a slightly darker tone, so the two halves can be told
    // apart.
    c.FillShape(Polygon({spine + 250, cy + 300, spine + 8, cy + 276, spine + 8, cy + 420, spine + 265, cy + 440}),
                ArtRGB(0xFFC4AE7E));
    for (int i = 0; i < 7; i++) {
        const float y = cy + 300 + 17.0f * static_cast<float>(i);
        // Each line rises 12 pixels towards the spine, following the slant of the page's far edge.
        // The next call mirrors it about the spine.
        c.FillShape(Segment(spine - 220, y + 4, spine - 40, y - 8, 2), WithAlpha(ParchmentMid, 140));
        c.FillShape(Segment(spine + 40, y - 8, spine + 220, y + 4, 2), WithAlpha(ParchmentMid, 140));
    }
    // The holder and the candle.
    c.FillShape(Ellipse(cx, cy + 262, 90, 18), BronzeDark);
    // The lighter ellipse is smaller and 6 pixels higher than the dark one, which leaves a dark
    // rim at the sides and below and gives the dish its thickness.
    c.FillShape(Ellipse(cx, cy + 256, 80, 14), Bronze);
    // The candle ends at 736, the middle of the dish's upper face, so it seems to stand in the
    // dish. The colour depends only on the distance from its axis, 0 in the middle and 1 at 26
    // pixels, which makes the flat box look round. The area painted must enclose the whole box.
    c.PaintShape(
        Box(cx - 26, cy + 20, 52, 236, 6),
        [&](float x, float) { return MixColour(ArtRGB(0xFFF4E8CC), ArtRGB(0xFFB8A47E), std::abs(x - cx) / 26); },
        cx - 30, cy, cx + 30, cy + 260);
    // Half as wide as the candle to each side, 26 pixels, so this ellipse closes the body's flat
    // top exactly.
    c.FillShape(Ellipse(cx, cy + 22, 26, 6), ArtRGB(0xFFFFF6DC));
    // The wick rises from the candle's top at 502 to 486, just under the picture's middle, and
    // must be drawn after the top to stay visible.
    c.FillShape(Segment(cx, cy + 22, cx, cy + 6, 3), Ink);
    // Comes last so that its light falls over the wick, the candle and the desk alike.
    c.Glow(Circle(cx, cy - 10, 20), ArtRGB(0xFFFFB050), 160, 0, 0, w, h);
    SaveShown(out, "Windows\\ScenarioEnd\\EndBackground.tga", c);
}

} // namespace

// The three steps share no data beyond the output, so none needs another's result. The order still
// counts on failure: an overlong tutorial text throws in the second step, after the options
// pictures and before the candle's.
void GenerateOptionsArt(TArtOutput& out)
{
    SaveOptionsArt(out);
    SaveTutorialsArt(out);
    SaveCandleArt(out);
}
