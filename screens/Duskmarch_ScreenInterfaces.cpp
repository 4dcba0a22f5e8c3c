/*
 * Collects the interface records as they are defined and turns their uninstalled entries into one
 * message.
 */
#include "screens/Duskmarch_ScreenInterfaces.h"

std::vector<TInterfaceRecord>& ScreenInterfaceRecords()
{
    // Created on the first call, so records in other source files can register during static
    // initialization in whatever order those files run.
    static std::vector<TInterfaceRecord> records;
    return records;
}

TInterfaceRecordEntry::TInterfaceRecordEntry(const char* name, std::vector<TInterfaceEntry> (*entries)())
{
    ScreenInterfaceRecords().push_back({name, entries});
}

std::vector<std::string> MissingInterfaceEntries(const char* record, const std::vector<TInterfaceEntry>& entries)
{
    std::vector<std::string> missing;
    for (const TInterfaceEntry& entry : entries)
        if (!entry.Installed)
            missing.push_back(std::string(record) + "." + entry.Name);
    return missing;
}

std::string MissingInterfacesMessage(const std::vector<std::string>& missing)
{
    // One missing entry gives, for example, "Screen interfaces not installed:
    // MapControl.RenderMap".
    if (missing.empty())
        return {};
    std::string text = "Screen interfaces not installed:";
    for (const std::string& name : missing)
        text += " " + name;
    return text;
}
