// zorNV assistants: the form resource reader, the items, the forms with their
// Continue rule and events, the assistant, and the reporter's assistant run.
#include "crashreport/assistants/zorNVAssistant.h"

#include <mutex>

#include "crashreport/assistants/zorNVForms.h"
#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "platform/os/OS.h"

namespace {

bool PropertyBool(const std::u16string& value)
{
    // Whatever is not one of these three texts, the empty text included, reads as false.
    return SameTextW(value, u"yes") || SameTextW(value, u"true") || value == u"1";
}

int32_t PropertyInt(const std::u16string& value)
{
    // A leading $ marks hexadecimal and is dropped before the digits are read: "$1F" passes the
    // two characters "1F".
    if (!value.empty() && value[0] == u'$')
        return DigitsToIntW(true, value.data() + 1, static_cast<int32_t>(value.size() - 1));
    return DigitsToIntW(false, value.data(), static_cast<int32_t>(value.size()));
}

// The value of a resource property as text: numbers in decimal, booleans
// "0" and "1".
std::u16string ValueText(const TSettingValue& value)
{
    // ApplyProperty takes text only, so a number or boolean is written here in a form that
    // PropertyInt and PropertyBool read back: true becomes "1", which PropertyBool accepts, and
    // false becomes "0", which it does not.
    switch (value.Kind) {
    case TSettingKind::Int:
        return Utf8ToWide(std::to_string(value.Int));
    case TSettingKind::Bool:
        return value.Bool ? u"1" : u"0";
    default:
        return value.Text;
    }
}

// A short UTF-8 name: a length byte and the bytes.
bool ReadName(const std::string& data, size_t& at, std::u16string& name)
{
    if (at >= data.size())
        return false;
    const size_t length = static_cast<uint8_t>(data[at++]);
    // The position is never past the end here, so the subtraction cannot wrap. With 3 bytes left
    // and a length of 4 the read fails. A length of 0 succeeds with an empty name, which
    // ReadResource takes as the end mark of a list.
    if (data.size() - at < length)
        return false;
    name = Utf8ToWide(data.substr(at, length));
    at += length;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Items

bool TNVItem::ApplyProperty(const std::u16string& name, const std::u16string& value)
{
    // The derived items try their own names first and fall back to these shared ones; false means
    // that nobody knew the name. OutputType becomes 1 when "ownSection" is found in the value and
    // 0 otherwise, and Results turns the 1 into OwnSection.
    if (name == u"Spacing")
        SpacingValue = PropertyInt(value);
    else if (name == u"Enabled")
        EnabledValue = PropertyBool(value);
    else if (name == u"OutputType")
        OutputTypeValue = PosTextW(u"ownSection", value) > 0 ? 1 : 0;
    else if (name == u"OutputName")
        OutputNameValue = value;
    else
        return false;
    return true;
}

void TNVItem::SetFocus()
{
    if (Owner != nullptr)
        Owner->Focus(this);
}

TNVButton::TNVButton(TNVForm& owner, std::u16string name, std::u16string caption)
    : TNVItem(owner, TNVItemKind::Button, std::move(name)), CaptionValue(std::move(caption))
{
}

bool TNVButton::ApplyProperty(const std::u16string& name, const std::u16string& value)
{
    // Visible is kept inverted as Invisible. Click, KeyEscape and NextFocusable test that flag in
    // addition to Usable.
    if (name == u"Caption")
        CaptionValue = value;
    else if (name == u"MinWidth")
        LeastWidth = PropertyInt(value);
    else if (name == u"NoOwnerDraw")
        NoOwnerDraw = PropertyBool(value);
    else if (name == u"Visible")
        Invisible = !PropertyBool(value);
    else
        return TNVItem::ApplyProperty(name, value);
    return true;
}

TNVLabel::TNVLabel(TNVForm& owner, std::u16string name) : TNVItem(owner, TNVItemKind::Label, std::move(name))
{
    // This keeps labels out of the Tab order, since NextFocusable passes over items without a tab
    // stop.
    TabStopValue = false;
}

bool TNVLabel::ApplyProperty(const std::u16string& name, const std::u16string& value)
{
    if (name == u"Caption")
        CaptionValue = value;
    else
        return TNVItem::ApplyProperty(name, value);
    return true;
}

bool TNVEdit::ApplyProperty(const std::u16string& name, const std::u16string& value)
{
    if (name == u"Text") {
        // The text is stored directly and not through SetText, so no action reaches the handler
        // while the resource is still being read.
        TextValue = value;
        // The resource writes a line break as %lf%; the edit holds it as a carriage return and
        // line feed, the same pair that KeyEnter appends.
        ReplaceTextW(TextValue, u"%lf%", u"\r\n");
    } else if (name == u"Lines") {
        LinesValue = PropertyInt(value);
    } else if (name == u"Optional") {
        OptionalValue = PropertyBool(value);
    } else if (name == u"Colored") {
        NotColored = !PropertyBool(value);
    } else if (name == u"Valid") {
        NotValid = !PropertyBool(value);
    } else {
        return TNVItem::ApplyProperty(name, value);
    }
    return true;
}

void TNVEdit::SetOptional(bool value)
{
    // A change of the flag can alter whether this edit lets the user go on, so the form works out
    // its Continue button again.
    OptionalValue = value;
    if (Owner != nullptr)
        Owner->UpdateContinue();
}

void TNVEdit::SetText(const std::u16string& text)
{
    // The order matters: the handler must find the new text already stored, and Continue is worked
    // out last so that it takes in whatever the handler changed in reply. An edit without an owner
    // just keeps the text.
    TextValue = text;
    if (Owner == nullptr)
        return;
    Owner->RaiseAction(NVActionItem, this);
    Owner->UpdateContinue();
}

void TNVEdit::SetValid(bool value)
{
    // A handler may call this from within SetText. That does not loop, because UpdateContinue
    // raises no action.
    NotValid = !value;
    if (Owner != nullptr)
        Owner->UpdateContinue();
}

bool TNVCheckBox::ApplyProperty(const std::u16string& name, const std::u16string& value)
{
    if (name == u"Caption" || name == u"Text")
        CaptionValue = value;
    else if (name == u"Checked")
        CheckedValue = PropertyBool(value);
    else
        return TNVItem::ApplyProperty(name, value);
    return true;
}

bool TNVImage::ApplyProperty(const std::u16string& name, const std::u16string& value)
{
    if (name == u"File")
        FileValue = value;
    else if (name == u"Border")
        BorderValue = PropertyBool(value);
    else if (name == u"Clickable")
        ClickableValue = PropertyBool(value);
    else if (name == u"Width")
        WantedWidth = PropertyInt(value);
    else if (name == u"Height")
        WantedHeight = PropertyInt(value);
    else
        return TNVItem::ApplyProperty(name, value);
    return true;
}

// ---------------------------------------------------------------------------
// Forms

TNVForm::TNVForm(TNVAssistant* assistant, int32_t steps, int32_t step, IZXException* exception, const std::string& data,
                 const std::u16string& title)
    : AssistantObject(assistant), TitleText(title), StepValue(step), StepsValue(steps), ExceptionIntf(exception)
{
    // These three must stay first and in this order. Index 0 is the button that UpdateContinue
    // disables, index 2 the one KeyEscape obeys, Click derives the form's result from the index,
    // and the loops over a form's own items start at 3.
    Append(std::make_shared<TNVButton>(*this, u"ContinueBtn", u"Next >"));
    Append(std::make_shared<TNVButton>(*this, u"SkipBtn", u"Skip"));
    Append(std::make_shared<TNVButton>(*this, u"CancelBtn", u"Cancel"));
    // Data without this signature is not read at all: the form then has just its three buttons and
    // no error message.
    if (data.size() >= 4 && data.compare(0, 4, "TPF0") == 0)
        ReadError = ReadResource(data);
    // Raised last, so that a handler named by the resource finds all the items in place. The
    // assistant's list does not contain this form yet, as the form is added only after its
    // constructor returns.
    RaiseAction(NVActionBuilt, nullptr);
}

void TNVForm::Append(std::shared_ptr<TNVItem> item)
{
    // Index must equal the position in Items: Focus copies it into FocusIndex, and Click uses it
    // to recognise the three navigation buttons.
    item->Index = static_cast<int32_t>(Items.size());
    Items.push_back(std::move(item));
}

std::string TNVForm::ReadResource(const std::string& data)
{
    // Reading starts behind the four signature bytes. Each lambda and helper below moves this one
    // position forward, so every value has to be consumed even when nobody uses it.
    size_t at = 4;
    // Reads the properties of one object into apply; false at the end of
    // the data or on a bad type (then the message is set).
    std::string message;
    // True comes back only at the empty name that closes a property list. Data that stops early
    // gives false with the message still empty, so a cut resource ends the reading quietly and the
    // form keeps the items made so far.
    auto readProperties = [&](const std::function<void(const std::u16string&, const std::u16string&)>& apply) {
        for (;;) {
            std::u16string name;
            if (!ReadName(data, at, name))
                return false;
            if (name.empty())
                return true; // the properties end
            if (at >= data.size())
                return false;
            const uint8_t type = static_cast<uint8_t>(data[at++]);
            TSettingValue value;
            const TResourceValueResult result = ReadResourceValue(data, at, type, value);
            // Reading cannot go on after an unknown type, because where its value ends is not
            // known. This is the one case that sets a message, which the assistant's constructor
            // then shows.
            if (result == TResourceValueResult::BadType) {
                message = "Internal error: Invalid assistant resource (" + CardToHexTextA(type) + ").";
                return false;
            }
            if (result == TResourceValueResult::End)
                return false;
            apply(name, ValueText(value));
        }
    };
    std::u16string className, objectName;
    if (!ReadName(data, at, className) || !ReadName(data, at, objectName))
        return message;
    FormName = objectName;
    auto applyToForm = [this](const std::u16string& n, const std::u16string& v) { ApplyFormProperty(n, v); };
    if (!readProperties(applyToForm))
        return message;
    for (;;) {
        // An empty class name here is the regular end of the list of children, not an error.
        std::u16string childClass, childName;
        if (!ReadName(data, at, childClass) || childClass.empty())
            return message;
        if (!ReadName(data, at, childName))
            return message;
        // Only the rest of the class name counts: the first letter is replaced by T, so "XNVEdit"
        // makes the same item as "TNVEdit". The name is not empty at this point, so there is a
        // first letter to replace.
        std::u16string kind = childClass;
        kind[0] = u'T';
        TNVItem* target = nullptr;
        std::shared_ptr<TNVItem> created;
        if (kind == u"TNVButton") {
            // A navigation button in the resource makes no new item; its properties go to the
            // button the constructor has already appended. AbortBtn is accepted as another name
            // for CancelBtn.
            const std::u16string navigation = childName == u"AbortBtn" ? u"CancelBtn" : childName;
            for (int32_t i = 0; i < 3; ++i)
                if (Items[static_cast<size_t>(i)]->ItemName == navigation)
                    target = Items[static_cast<size_t>(i)].get();
            // Any other button is appended behind the first three and has an empty caption until
            // its Caption property is read.
            if (target == nullptr)
                created = std::make_shared<TNVButton>(*this, childName, u"");
        } else if (kind == u"TNVLabel") {
            created = std::make_shared<TNVLabel>(*this, childName);
        } else if (kind == u"TNVEdit") {
            created = std::make_shared<TNVEdit>(*this, childName);
        } else if (kind == u"TNVCheckBox") {
            created = std::make_shared<TNVCheckBox>(*this, childName);
        } else if (kind == u"TNVImage") {
            created = std::make_shared<TNVImage>(*this, childName);
        }
        if (created) {
            Append(created);
            target = created.get();
        }
        // A child of a class not listed above has no item, but its properties must still be read
        // to reach the next child. They are offered to the form, so a Message or Timer among them
        // sets the form's own.
        const bool read = readProperties([&](const std::u16string& n, const std::u16string& v) {
            if (target != nullptr)
                target->ApplyProperty(n, v);
            else
                ApplyFormProperty(n, v);
        });
        // An item's children: none are made; skip their end mark.
        if (!read || at >= data.size() || data[at++] != '\0')
            return message;
    }
}

void TNVForm::ApplyFormProperty(const std::u16string& name, const std::u16string& value)
{
    // ActiveControl is kept as a name because the items are not read yet; ShowForm looks it up. An
    // OnAction name that FindBuiltInHandler does not know leaves the handler empty, and
    // RaiseAction then skips it. Other property names are ignored.
    if (name == u"Message")
        MessageText = value;
    else if (name == u"MinWidth")
        LeastWidth = PropertyInt(value);
    else if (name == u"ActiveControl")
        ActiveName = value;
    else if (name == u"Timer")
        Timer = PropertyInt(value);
    else if (name == u"OnAction")
        Handler = FindBuiltInHandler(value);
}

INVWizard* TNVForm::Assistant() const
{
    return AssistantObject;
}

INVItem* TNVForm::Item(int32_t index) const
{
    return index < 0 || index >= ItemCount() ? nullptr : ItemObject(index);
}

TNVButton* TNVForm::Button(int32_t index) const
{
    // The cast is valid for 0 to 2, which the constructor fills with buttons; a later index may
    // hold an item of another kind.
    return static_cast<TNVButton*>(ItemObject(index));
}

TNVItem* TNVForm::FindItem(const std::u16string& name) const
{
    for (const auto& item : Items)
        if (item->ItemName == name)
            return item.get();
    return nullptr;
}

namespace {

template <typename TInterface>
TInterface* FindOfKind(const std::vector<std::shared_ptr<TNVItem>>& items, const std::u16string& name)
{
    // The name and the interface must both fit: an item of that name but of another kind is passed
    // over and the search goes on.
    for (const auto& item : items)
        if (item->ItemName == name)
            if (auto* found = dynamic_cast<TInterface*>(item.get()))
                return found;
    return nullptr;
}

} // namespace

INVEdit* TNVForm::FindEdit(const std::u16string& name) const
{
    return FindOfKind<INVEdit>(Items, name);
}

INVLabel* TNVForm::FindLabel(const std::u16string& name) const
{
    return FindOfKind<INVLabel>(Items, name);
}

INVButton* TNVForm::FindButton(const std::u16string& name) const
{
    return FindOfKind<INVButton>(Items, name);
}

INVCheckBox* TNVForm::FindCheckBox(const std::u16string& name) const
{
    return FindOfKind<INVCheckBox>(Items, name);
}

INVImage* TNVForm::FindImage(const std::u16string& name) const
{
    return FindOfKind<INVImage>(Items, name);
}

void TNVForm::UpdateContinue()
{
    // The first item that objects ends the loop, and a form without items of its own always allows
    // Continue. The outcome goes into ForceDisabled and not EnabledValue, so the button's own
    // enabled setting is kept.
    bool allowed = true;
    for (size_t i = 3; i < Items.size() && allowed; ++i)
        allowed = Items[i]->AllowsContinue();
    Button(0)->ForceDisabled = !allowed;
}

void TNVForm::RaiseAction(uint8_t action, INVItem* item)
{
    // The form's own handler runs first and the assistant's second, so the latter sees what the
    // former has changed. The item is null for events of the form itself and for timer ticks.
    if (Handler)
        Handler(*this, action, item, ExceptionIntf);
    if (AssistantObject != nullptr && AssistantObject->ActionHandler())
        AssistantObject->ActionHandler()(*this, action, item, AssistantObject->Exception());
}

int32_t TNVForm::NextFocusable(int32_t from, int32_t direction) const
{
    const int32_t count = ItemCount();
    for (int32_t step = 1; step <= count; ++step) {
        // The second addition of count keeps the index from going negative when moving backwards:
        // with 5 items, from 0 and direction -1, the remainder is -1 and the index becomes 4. The
        // last step comes back to the starting item, so a lone focusable item finds itself.
        const int32_t index = ((from + direction * step) % count + count) % count;
        const TNVItem* item = ItemObject(index);
        const bool hidden = item->Kind == TNVItemKind::Button && static_cast<const TNVButton*>(item)->Invisible;
        if (item->TabStopValue && item->Usable() && !hidden)
            return index;
    }
    return -1;
}

void TNVForm::Focus(TNVItem* item)
{
    // An item of another form or one that cannot be used leaves the focus where it was.
    if (item != nullptr && item->Owner == this && item->Usable())
        FocusIndex = item->Index;
}

uint8_t TNVForm::ShowForm(const TNVFormPresenter& presenter)
{
    // A form marked for skipping is passed over without any event or call of the presenter.
    if (SkipFlag)
        return NVResultSkip;
    ResultValue = 0;
    Shown = true;
    UpdateContinue();
    FocusIndex = -1;
    // Without a usable ActiveControl the search starts behind index 2, so the form's own items
    // come before the navigation buttons: with 4 items the order tried is 3, 0, 1, 2.
    if (TNVItem* active = FindItem(ActiveName); active != nullptr && active->Usable())
        FocusIndex = active->Index;
    else
        FocusIndex = NextFocusable(2, 1);
    // The handler runs with the focus already chosen, so it may still move it. It may also set the
    // skip flag; the form is then left without the closed event and the presenter is not called.
    RaiseAction(NVActionShowing, nullptr);
    if (SkipFlag) {
        Shown = false;
        return NVResultSkip;
    }
    if (presenter)
        presenter(*this);
    // The presenter returns when it has finished with the form. A form still open then, or one
    // that had no presenter, counts as cancelled, which also ends the assistant's run.
    if (Shown)
        CloseWindow();
    return ResultValue;
}

void TNVForm::EndWith(uint8_t result)
{
    // The result is set before the event so that a handler can read it, and the form still counts
    // as shown while the handler runs.
    ResultValue = result;
    RaiseAction(NVActionClosed, nullptr);
    Shown = false;
}

void TNVForm::CloseWindow()
{
    if (Shown)
        EndWith(NVResultCancel);
}

void TNVForm::Click(const std::u16string& itemName)
{
    TNVItem* item = FindItem(itemName);
    if (!Shown || item == nullptr || !item->Usable())
        return;
    switch (item->Kind) {
    case TNVItemKind::CheckBox: {
        auto* box = static_cast<TNVCheckBox*>(item);
        // The box is flipped before the action is raised, so the handler reads the new state.
        box->CheckedValue = !box->CheckedValue;
        RaiseAction(NVActionItem, box);
        break;
    }
    case TNVItemKind::Image:
        if (static_cast<TNVImage*>(item)->ClickableValue)
            RaiseAction(NVActionItem, static_cast<TNVImage*>(item));
        break;
    case TNVItemKind::Button: {
        auto* button = static_cast<TNVButton*>(item);
        if (button->Invisible)
            return;
        // The handler runs before the form ends and may close it itself; the test of Shown below
        // then keeps the result it gave. Otherwise index 0, 1 or 2 ends the form with result 1, 2
        // or 3. Buttons from index 3 on only raise the action.
        RaiseAction(NVActionItem, button);
        if (item->Index < 3 && Shown)
            EndWith(static_cast<uint8_t>(item->Index + 1));
        break;
    }
    default:
        break;
    }
}

void TNVForm::TypeText(const std::u16string& editName, const std::u16string& text)
{
    TNVItem* item = FindItem(editName);
    if (!Shown || item == nullptr || item->Kind != TNVItemKind::Edit || !item->Usable())
        return;
    // The text replaces the edit's whole contents, and going through SetText raises the action and
    // updates Continue as typing should.
    static_cast<TNVEdit*>(item)->SetText(text);
}

void TNVForm::KeyEscape()
{
    const TNVButton* cancel = Button(2);
    // Escape works only while the Cancel button could be pressed, but unlike a click on it raises
    // no item action before the closed event.
    if (Shown && cancel->Usable() && !cancel->Invisible)
        EndWith(NVResultCancel);
}

void TNVForm::KeyTab(bool shift)
{
    if (!Shown)
        return;
    // With nothing focused the search starts from index 2, as in ShowForm. When no item can take
    // the focus, it stays as it is.
    const int32_t next = NextFocusable(FocusIndex < 0 ? 2 : FocusIndex, shift ? -1 : 1);
    if (next >= 0)
        FocusIndex = next;
}

void TNVForm::KeyEnter()
{
    TNVItem* item = Focused();
    if (!Shown || item == nullptr)
        return;
    if (item->Kind == TNVItemKind::Button) {
        Click(item->ItemName);
        return;
    }
    // In an edit of several lines Enter adds a line break at the end of the text. In a one-line
    // edit, a check box or an image it acts as Tab.
    if (item->Kind == TNVItemKind::Edit && static_cast<TNVEdit*>(item)->LinesValue > 1) {
        auto* edit = static_cast<TNVEdit*>(item);
        edit->SetText(edit->TextValue + u"\r\n");
        return;
    }
    KeyTab(false);
}

void TNVForm::TimerTick()
{
    // A tick arrives as an item action with a null item, which is how a handler can tell it from a
    // click or typing. A Timer of 0 or less lets no tick through.
    if (Shown && Timer > 0)
        RaiseAction(NVActionItem, nullptr);
}

// ---------------------------------------------------------------------------
// Assistants

TNVAssistant::TNVAssistant(const std::u16string& title, IZXException* exception,
                           const std::vector<std::string>& formData)
    : TitleText(title), ExceptionIntf(exception)
{
    const int32_t steps = static_cast<int32_t>(formData.size());
    for (int32_t i = 0; i < steps; ++i) {
        // Steps are numbered from 1: three resources give steps 1, 2 and 3 of 3. A form whose
        // resource had a bad type is reported below but stays in the list with what was read.
        Forms.push_back(
            std::make_unique<TNVForm>(this, steps, i + 1, exception, formData[static_cast<size_t>(i)], title));
        if (!Forms.back()->ReadMessage().empty())
            OS_MessageBox("zorExcept", Forms.back()->ReadMessage(), 0);
    }
}

void TNVAssistant::SetTitle(const std::u16string& title)
{
    TitleText = title;
    for (auto& form : Forms)
        form->SetTitle(title);
}

INVForm* TNVAssistant::Form(int32_t index) const
{
    return index < 0 || index >= FormCount() ? nullptr : Forms[static_cast<size_t>(index)].get();
}

INVForm* TNVAssistant::FormByName(const std::u16string& name) const
{
    // The loop does not stop at a match, so the last of several forms with the same name is
    // returned, whereas FindItem returns the first item.
    INVForm* found = nullptr;
    for (const auto& form : Forms)
        if (SameTextW(form->Name(), name))
            found = form.get();
    return found;
}

uint8_t TNVAssistant::ShowAssistant(const TNVFormPresenter& presenter)
{
    // Only Cancel ends the run early. A skipped form leads on to the next, so forms ending in Skip
    // and Continue give Continue as a whole, and so does an assistant without forms.
    ResultValue = NVResultContinue;
    for (auto& form : Forms)
        if (form->ShowForm(presenter) == NVResultCancel) {
            ResultValue = NVResultCancel;
            break;
        }
    return ResultValue;
}

TAssistantState* TNVAssistant::FormState()
{
    // The state is rebuilt in a member on each call, so the returned pointer stays owned by the
    // assistant and its contents last until the next call.
    State.Forms.clear();
    for (const auto& form : Forms) {
        TAssistantFormState f;
        f.Result = form->Result();
        f.ContinueName = form->Button(0)->ItemName;
        f.ContinueEnabled = form->Button(0)->EnabledValue;
        f.ActiveControl = form->ActiveName;
        // The navigation buttons are left out. Items that are neither edits nor check boxes are
        // still listed, with their names but without contents.
        for (int32_t i = 3; i < form->ItemCount(); ++i) {
            const TNVItem* item = form->ItemObject(i);
            TAssistantItemState s;
            s.Name = item->ItemName;
            s.OutputName = item->OutputNameValue;
            s.OutputType = item->OutputTypeValue;
            if (item->Kind == TNVItemKind::Edit) {
                s.Kind = TAssistantItemKind::Edit;
                s.Text = static_cast<const TNVEdit*>(item)->TextValue;
                s.Lines = static_cast<const TNVEdit*>(item)->LinesValue;
            } else if (item->Kind == TNVItemKind::CheckBox) {
                s.Kind = TAssistantItemKind::CheckBox;
                s.Checked = static_cast<const TNVCheckBox*>(item)->CheckedValue;
            }
            f.Items.push_back(std::move(s));
        }
        State.Forms.push_back(std::move(f));
    }
    return &State;
}

void TNVAssistant::ApplyFormState()
{
    // Forms are matched by position and items by name. With no state kept the loop does not run,
    // and the forms stay as their resources made them.
    for (size_t f = 0; f < Forms.size() && f < State.Forms.size(); ++f) {
        TNVForm& form = *Forms[f];
        const TAssistantFormState& s = State.Forms[f];
        for (const TAssistantItemState& item : s.Items) {
            TNVItem* target = form.FindItem(item.Name);
            if (target == nullptr)
                continue;
            // Both sides must agree on the kind, which also makes the cast valid. The fields are
            // written directly, so restoring raises no actions; that is why Continue is worked out
            // once per form afterwards.
            if (item.Kind == TAssistantItemKind::Edit && target->Kind == TNVItemKind::Edit)
                static_cast<TNVEdit*>(target)->TextValue = item.Text;
            else if (item.Kind == TAssistantItemKind::CheckBox && target->Kind == TNVItemKind::CheckBox)
                static_cast<TNVCheckBox*>(target)->CheckedValue = item.Checked;
        }
        form.UpdateContinue();
        form.ActiveName = s.ActiveControl;
    }
}

TAssistantResults TNVAssistant::Results() const
{
    TAssistantResults results;
    for (const auto& form : Forms) {
        TAssistantFormResult r;
        r.Result = form->Result();
        // As in FormState, the list starts behind the navigation buttons, so entry 0 is the form's
        // item 3. Labels, buttons and images get an entry too, which keeps the positions in step.
        for (int32_t i = 3; i < form->ItemCount(); ++i) {
            const TNVItem* item = form->ItemObject(i);
            TAssistantItemResult out;
            out.OutputName = item->OutputNameValue;
            out.OwnSection = item->OutputTypeValue == 1;
            if (item->Kind == TNVItemKind::Edit) {
                out.Kind = TAssistantItemResult::Edit;
                out.Text = static_cast<const TNVEdit*>(item)->TextValue;
                out.Lines = static_cast<const TNVEdit*>(item)->LinesValue;
            } else if (item->Kind == TNVItemKind::CheckBox) {
                out.Kind = TAssistantItemResult::CheckBox;
                out.Checked = static_cast<const TNVCheckBox*>(item)->CheckedValue;
            }
            r.Items.push_back(std::move(out));
        }
        results.push_back(std::move(r));
    }
    return results;
}

std::shared_ptr<TNVAssistant> CreateAssistantFromResources(const std::u16string& title,
                                                           const std::vector<std::u16string>& formNames,
                                                           IZXException* exception)
{
    std::vector<std::string> data;
    // The resource name is the form's name in capitals behind a fixed prefix: "ContactForm" is
    // looked up as "TZXCONTACTFORM".
    for (const std::u16string& name : formNames)
        data.push_back(ReadResourceText(RT_RCDATA, u"TZX" + UpStrW(name)));
    return std::make_shared<TNVAssistant>(title, exception, data);
}

TNVActionHandler FindBuiltInHandler(const std::u16string& name)
{
    if (SameTextW(name, u"zorExcept.HandleContactForm"))
        return HandleContactForm;
    if (SameTextW(name, u"zorExcept.HandleScreenshotForm"))
        return HandleScreenshotForm;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Presenters and the reporter's run

TNVFormPresenter ScriptedFormPresenter(std::vector<TNVScript> scripts,
                                       std::shared_ptr<std::vector<std::u16string>> shown)
{
    // Held by a shared pointer because AssistantPresenter hands out copies of the function: all
    // the copies draw on one list, so a script used through one is gone for the others.
    auto pending = std::make_shared<std::vector<TNVScript>>(std::move(scripts));
    return [pending, shown](TNVForm& form) {
        if (shown)
            shown->push_back(form.Name());
        auto script =
            std::find_if(pending->begin(), pending->end(), [&](const TNVScript& s) { return s.Form == form.Name(); });
        // A form without a script is left open, which ShowForm turns into Cancel.
        if (script == pending->end())
            return;
        // The steps are moved out first because the erase destroys the script. As each script
        // serves one showing, a second showing of the same form takes the next script with its
        // name.
        const std::vector<TNVScriptStep> steps = std::move(script->Steps);
        pending->erase(script);
        for (const TNVScriptStep& step : steps) {
            // A step may have closed the form; the steps left over are dropped.
            if (!form.IsShown())
                break;
            switch (step.Kind) {
            case TNVScriptStep::Click:
                form.Click(step.Item);
                break;
            case TNVScriptStep::Type:
                form.TypeText(step.Item, step.Text);
                break;
            case TNVScriptStep::Escape:
                form.KeyEscape();
                break;
            case TNVScriptStep::Tab:
                form.KeyTab(false);
                break;
            case TNVScriptStep::ShiftTab:
                form.KeyTab(true);
                break;
            case TNVScriptStep::Enter:
                form.KeyEnter();
                break;
            case TNVScriptStep::Tick:
                form.TimerTick();
                break;
            case TNVScriptStep::Close:
                form.CloseWindow();
                break;
            }
        }
    };
}

namespace {

std::mutex PresenterLock;
TNVFormPresenter& PresenterSlot()
{
    // Allocated once and never deleted, so the slot can still be used while other static objects
    // are being destroyed at exit.
    static TNVFormPresenter* const presenter = new TNVFormPresenter;
    return *presenter;
}

std::shared_ptr<INVWizard> CreateForSettings(IZXSettings&, const std::u16string& title,
                                             const std::vector<std::u16string>& forms, IZXException* exception)
{
    return CreateAssistantFromResources(title, forms, exception);
}

TAssistantState* StateOf(INVWizard& assistant)
{
    // An assistant of another class has no state to give, hence the null.
    auto* own = dynamic_cast<TNVAssistant*>(&assistant);
    return own != nullptr ? own->FormState() : nullptr;
}

// The named assistant with the reporter's presenter: -1 when there is none,
// else its result; the results filled on Continue. The form contents are
// remembered either way.
int32_t RunAssistant(TIZXException& exception, const std::u16string& name, TAssistantResults& results)
{
    // This is a copy, so the lock is not held while the forms are on show, and a presenter set
    // meanwhile takes effect from the next run.
    const TNVFormPresenter presenter = AssistantPresenter();
    if (!presenter)
        return -1;
    // The shared pointer has to live to the end of the function, since the raw pointer taken from
    // it is used throughout the run.
    std::shared_ptr<INVWizard> found = exception.FindAssistant(name);
    auto* assistant = dynamic_cast<TNVAssistant*>(found.get());
    if (assistant == nullptr)
        return -1;
    // The remembered contents must be in the forms before they are shown, and they are stored
    // again only after the last form has closed.
    assistant->ApplyFormState();
    const uint8_t result = assistant->ShowAssistant(presenter);
    if (result == NVResultContinue)
        results = assistant->Results();
    exception.StoreFormContents(*assistant->FormState());
    return result;
}

int32_t RunForHandlers(THandlerWindow, TIZXException& exception, const std::u16string& name, TAssistantResults& results)
{
    return RunAssistant(exception, name, results);
}

} // namespace

void SetAssistantPresenter(TNVFormPresenter presenter)
{
    std::lock_guard guard(PresenterLock);
    PresenterSlot() = std::move(presenter);
}

TNVFormPresenter AssistantPresenter()
{
    std::lock_guard guard(PresenterLock);
    return PresenterSlot();
}

int32_t RunExceptionAssistant(TIZXException& exception, const std::u16string& name)
{
    TAssistantResults results;
    const int32_t outcome = RunAssistant(exception, name, results);
    // Results are stored on Continue alone: after a cancelled run or an outcome of -1 the
    // exception gets none.
    if (outcome == NVResultContinue)
        StoreAssistantResults(results, exception);
    return outcome;
}

void LinkAssistants()
{
    ZorSlots().CreateAssistant = CreateForSettings;
    ZorSlots().AssistantFormState = StateOf;
    SetAssistantRunner(RunForHandlers);
    // A presenter set before linking, such as a scripted one, is kept; the default fills only an
    // empty slot.
    if (!AssistantPresenter())
        SetAssistantPresenter(ZenityFormPresenter());
}
