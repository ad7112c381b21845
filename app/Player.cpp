#include "app/Player.h"

#include "system/Log.h"

int RunPlayer(int, char**) {
    Logger::Instance().AddSink(DebugOutputSink());
    LOG_INFO("starting");
    return 0;
}
