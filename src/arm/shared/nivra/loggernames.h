/*
 * Each constant is the full name under which logging.cpp fetches a logger, and callers pass it as
 * the first argument of the NLOG_* macros. The names contain no dots, so in log4cplus's hierarchy
 * each of these loggers sits directly under the root and takes the root's level until it is given
 * its own. LOG4CPLUS_LOGGERS takes the names without their "_logger" ending, because
 * applyLoggerLevels() adds it; a new name must end that way to be reachable from there.
 */
#pragma once

// The names of the system's loggers, one constant each, so that a logger is
// always looked up by the same spelling; LOG4CPLUS_LOGGERS sets levels by
// these names.

namespace nivra {
namespace loggers {

// Being constexpr at namespace scope, a constant is local to each source file that includes it and
// needs no separate definition. Loggers are found by the characters, not by the pointer, so two
// files still reach the same one.
constexpr const char* BRISKO = "brisko_logger";
constexpr const char* BRISKO_APP = "brisko_app_logger";
constexpr const char* CIRCULAR_BUFFER = "circular_buffer_logger";
constexpr const char* CONFIGURATION_HANDLER = "configuration_handler_logger";
constexpr const char* COPY_WORKER = "copy_worker_logger";
constexpr const char* DECIMATION = "decimation_logger";
constexpr const char* DEVICE_LOCK_CLIENT = "device_lock_client_logger";
constexpr const char* DEVICE_LOCK_SERVER = "device_lock_server_logger";
constexpr const char* DSP_BRIDGE = "dsp_bridge_logger";
constexpr const char* EVENT_MANAGER = "event_manager_logger";
// NLOG_UNEXPECTED_EXCEPTION() logs here at ERROR level, so turning this logger off also hides what
// it reports from destructors and slots.
constexpr const char* EXCEPTION = "exception_logger";
constexpr const char* EXIT = "exit_logger";
constexpr const char* FILE_DATA_SINK = "file_data_sink_logger";
// The environment entry needs the hyphens too, as in "file-data-storage:DEBUG"; with underscores
// it would set the level of a different logger, which log4cplus creates on the spot.
constexpr const char* FILE_DATA_STORAGE = "file-data-storage_logger";
constexpr const char* FILE_SYSTEM_MOUNT = "file_system_mount_logger";
constexpr const char* FIRMWARE_UPDATE = "firmware_update_logger";
constexpr const char* FS_MONITOR = "fs_monitor_logger";
constexpr const char* IPC_CLIENT = "ipc_client_logger";
constexpr const char* IPC_CLIENT_TIMEOUT_HANDLER = "ipc_client_timeout_handler_logger";
constexpr const char* IPC_SERVER = "ipc_server_logger";
constexpr const char* KOVA_PARSER = "kova_parser_logger";
constexpr const char* LOGGING_SESSION = "logging_session_logger";
constexpr const char* LONG_TIMER = "long_timer_logger";
constexpr const char* MELTRA_APP = "meltra_app_logger";
constexpr const char* MEMORY = "memory_logger";
constexpr const char* MEMORY_SCREEN = "memory_screen_logger";
constexpr const char* MINMAXAVG_CONTAINER = "minmaxavg_container_logger";
constexpr const char* MODEL_BUFFER = "model_buffer_logger";
constexpr const char* NETWORK_ACTIVITY_MONITOR = "network_activity_monitor_logger";
constexpr const char* NIVRA_SYSTEM = "nivra_system_logger";
constexpr const char* NIVRA_UI = "nivra_ui_logger";
// Lookup is case-sensitive: "PALDO:WARN" sets this logger, while "paldo:WARN" would set one named
// "paldo_logger", which no constant here names.
constexpr const char* PALDO = "PALDO_logger";
constexpr const char* PALDO_ENGINE = "paldo_engine_logger";
constexpr const char* PALDO_THREAD = "paldo_thread_logger";
constexpr const char* PLOT_COUNTERS = "plot_counters_logger";
constexpr const char* PLOT_DATA = "plot_data_logger";
constexpr const char* POWER_MANAGER = "power_manager_logger";
constexpr const char* PROGRESS_SINK = "progress_sink_logger";
constexpr const char* READING_CONTAINER = "reading_container_logger";
constexpr const char* READING_SCREEN_BASE = "reading_screen_base_logger";
constexpr const char* READING_WIDGET = "reading_widget_logger";
constexpr const char* REMOTE = "remote_logger";
constexpr const char* REQUEST_MANAGER = "request_manager_logger";
constexpr const char* SERIAL = "serial_logger";
// readRawRecord() reports short reads here at FATAL, so only the level OFF hides them.
constexpr const char* SERIALIZATION = "serialization_logger";
constexpr const char* SESSION = "session_logger";
constexpr const char* SESSION_MANAGER = "session_manager_logger";
constexpr const char* SESSION_STORAGE_DATA = "session_storage_data_logger";
constexpr const char* SESSION_TASK = "session_task_logger";
constexpr const char* SPI = "spi_logger";
constexpr const char* STATUS_MANAGER = "status_manager_logger";
constexpr const char* SYSTEM_CLOCK = "system_clock_logger";
constexpr const char* SYSTEM_EVENT_BRIDGE = "system_event_bridge_logger";
constexpr const char* UIM = "uim_logger";
constexpr const char* USB_UPDATE = "usb-update_logger";
constexpr const char* VANTEL = "vantel_logger";
constexpr const char* VERIFICATION = "verification_logger";
constexpr const char* VERSION_INFO = "version_info_logger";
constexpr const char* WATCHDOG = "watchdog_logger";
constexpr const char* WEBRIN = "webrin_logger";
constexpr const char* WIFI_MANAGER = "wifi_manager_logger";
constexpr const char* WPA_CONTROLLER = "wpa_controller_logger";

} // namespace loggers
} // namespace nivra
