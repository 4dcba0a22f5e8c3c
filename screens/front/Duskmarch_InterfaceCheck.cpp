/*
 * Collects the names of empty interface entries across all records and joins them into one
 * message, which stops a test run or goes to stderr.
 */
#include "screens/front/Duskmarch_InterfaceCheck.h"

#include <cstdio>

#include "engine/QX9_System.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/kit/Duskmarch_RunOptions.h"

std::vector<std::string> MissingScreenInterfaces()
{
    std::vector<std::string> missing;
    for (const TInterfaceRecord& record : ScreenInterfaceRecords()) {
        const std::vector<std::string> names = MissingInterfaceEntries(record.Name, record.Entries());
        // Names keep the order of the records, and a record with nothing missing adds none.
        missing.insert(missing.end(), names.begin(), names.end());
    }
    return missing;
}

void CheckScreenInterfaces()
{
    const std::string message = MissingInterfacesMessage(MissingScreenInterfaces());
    if (message.empty())
        return;
    if (TestMode())
        FatalError("CheckScreenInterfaces", "", message);
    std::fprintf(stderr, "%s\n", message.c_str());
}
