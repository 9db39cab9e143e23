#pragma once

// The catalogue of every message between the programs: one row a message,
// in the order of its identifier. Everything else is derived from it: the
// IPC_MSG enumerators ("ipc/ipcmsg.h"), their texts, the payload sizes the
// messaging layer checks, and the model buffers that mirror an answer
// together with the events that replace it ("model/buffers/ipcbuffers.h").
//
//     REQUEST(identifier, name, what the request carries, what the answer carries)
//     EVENT(identifier, name, what the event carries, the request whose answer it replaces)
//
// A payload is one fixed record (a raw image in host byte order) or one of
// the kinds of "ipc/ipcpayload.h": Nothing (empty), Variable (the serving
// program reads it), Stream<T> (the data-stream image of T), NoAnswer (the
// request is never answered). The messaging layer checks the size of a
// request or an event on receipt; an answer's is left to its reader. A
// DEFAULT_RESPONSE answer is one status, whose values the row's comment
// gives. A request its server refuses (an unreadable payload, a missing
// part of the server) gets no answer at all; the requester's time-out
// applies. An event that replaces no answer names NONE. Identifiers are the
// wire's: never reuse or renumber one, add a new message at the end.
//
// This file only names the records; "ipc/ipcpayload.h" includes them.

// clang-format off
#define NIVRA_IPC_MESSAGES(REQUEST, EVENT) \
    REQUEST( 1, GET_DSP_STATUS,                           Nothing, kova::KOVA_DSP_STATUS) \
    REQUEST( 2, GET_DSP_CONFIG,                           Nothing, kova::KOVA_DSP_CONFIG) \
    REQUEST( 3, SET_DSP_CONFIG,                           kova::KOVA_DSP_CONFIG, kova::KOVA_DSP_CONFIG) \
    REQUEST( 4, GET_DSP_DATE_AND_TIME,                    Nothing, kova::KOVA_DATE_TIME) \
    REQUEST( 5, SET_DSP_DATE_AND_TIME,                    kova::KOVA_DATE_TIME, kova::KOVA_DATE_TIME) /* the DSP clock as set */ \
    /* 6 echoes its record before the clocks are set */ \
    REQUEST( 6, SET_AND_SYNCHRONIZE_DATE_AND_TIME,        kova::KOVA_DATE_TIME, kova::KOVA_DATE_TIME) \
    REQUEST( 7, GET_DSP_PROBE_INFO,                       Nothing, kova::KOVA_DSP_PROBE_CONFIG) \
    /* 8 and 9 show in EVENT_CURRENT_PROBE_CHANGED: the emulated probes, or */ \
    /* the real ones once the DSP has named them */ \
    REQUEST( 8, START_PROBE_EMULATION,                    Nothing, NoAnswer) \
    REQUEST( 9, STOP_PROBE_EMULATION,                     Nothing, NoAnswer) \
    REQUEST(10, GET_DEVICE_INFO,                          Nothing, kova::KOVA_RES_GET_DEVICE_INFO) \
    REQUEST(11, SET_DEVICE_INFO,                          kova::KOVA_REQ_SET_DEVICE_INFO, kova::KOVA_RES_SET_DEVICE_INFO) \
    REQUEST(12, GET_CALIBRATION_FACTORS,                  kova::KOVA_REQ_GET_CALIBRATION_FACTORS, \
                                                          kova::KOVA_RES_GET_CALIBRATION_FACTORS) \
    REQUEST(13, SET_CALIBRATION_FACTORS,                  kova::KOVA_REQ_SET_CALIBRATION_FACTORS, \
                                                          kova::KOVA_RES_SET_CALIBRATION_FACTORS) \
    REQUEST(14, GET_MEASUREMENT,                          Nothing, kova::KOVA_METERS_ENERGY) \
    /* 15 to 20 answer the logging session as the request left it */ \
    REQUEST(15, START_LOGGING_SESSION,                    Variable, Stream<session::LoggingSession>) \
    REQUEST(16, GET_LOGGING_SESSION_STATUS,               Nothing, Stream<session::LoggingSession>) \
    REQUEST(17, STOP_LOGGING_SESSION,                     Variable, Stream<session::LoggingSession>) \
    REQUEST(18, MODIFY_SESSION_FIELDS,                    Variable, Stream<session::LoggingSession>) \
    REQUEST(19, MODIFY_SESSION_OVERVIEW,                  Variable, Stream<session::LoggingSession>) \
    REQUEST(20, SET_SESSION_CONFIG,                       Variable, Stream<session::LoggingSession>) \
    REQUEST(21, REMOVE_SESSIONS,                          Variable, DEFAULT_RESPONSE) /* 1 all removed, 0 not */ \
    REQUEST(22, GET_BATTERY_STATUS,                       Nothing, nivra_system::BATTERY_STATUS) \
    REQUEST(23, GET_INSTRUMENT_CONFIG,                    Nothing, nivra_system::INSTRUMENT_CONFIG) \
    REQUEST(24, SET_INSTRUMENT_CONFIG,                    nivra_system::INSTRUMENT_CONFIG, \
                                                          nivra_system::INSTRUMENT_CONFIG) /* echoed */ \
    /* 25: always 0, from meltra and from vantel alike */ \
    REQUEST(25, RESET_STATE,                              Nothing, DEFAULT_RESPONSE) \
    REQUEST(26, RESET_TO_FACTORY,                         Nothing, NoAnswer) \
    /* 27 and 28: 0 posted, 1 refused */ \
    REQUEST(27, EMULATE_KEY,                              EMULATE_KEY_EVENT, DEFAULT_RESPONSE) \
    REQUEST(28, EMULATE_TOUCH,                            EMULATE_TOUCH_EVENT, DEFAULT_RESPONSE) \
    /* 29 carries the message box's number; always 0 */ \
    REQUEST(29, EMULATE_MESSAGE_BOX,                      int32_t, DEFAULT_RESPONSE) \
    REQUEST(30, GET_SCREEN_SHOT,                          Nothing, DEFAULT_RESPONSE) /* always 0 */ \
    REQUEST(31, MAKE_SCREEN_SHOT,                         Nothing, DEFAULT_RESPONSE) /* 0 written, 1 no file */ \
    REQUEST(32, GET_FW_INFO,                              Nothing, FW_INFO) \
    REQUEST(33, INSTALL_FW,                               FW_VERSION_TEXT, DEFAULT_RESPONSE) /* its FW_STATUS */ \
    REQUEST(34, TOUCH_SCREEN_CALIBRATION,                 Nothing, DEFAULT_RESPONSE) /* 0 started, 1 running */ \
    REQUEST(35, GET_TOUCH_SCREEN_CALIBRATION_DATA,        Nothing, Stream<QString>) /* the page's status text */ \
    REQUEST(36, STOP_TOUCH_SCREEN_CALIBRATION,            Nothing, DEFAULT_RESPONSE) /* 0 stopped, 1 not running */ \
    /* 37: 1 the user cancelled the copy, 0 go on */ \
    REQUEST(37, LOCK_USER_INTERFACE_FILE_COPY,            FILE_COPY_PROGRESS, DEFAULT_RESPONSE) \
    REQUEST(38, UNLOCK_USER_INTERFACE,                    Nothing, DEFAULT_RESPONSE) /* always 0 */ \
    REQUEST(39, LOCK_DEVICE,                              LOCK_DEVICE, LOCK_DEVICE) /* as the lock server left it */ \
    /* 40 to 43 answer the copy's COPY_STATUS */ \
    REQUEST(40, COPY_SESSIONS,                            Variable, DEFAULT_RESPONSE) \
    REQUEST(41, COPY_ALL_SCREENSHOTS,                     Variable, DEFAULT_RESPONSE) \
    REQUEST(42, COPY_EVERYTHING,                          Variable, DEFAULT_RESPONSE) \
    REQUEST(43, COPY_INTERNAL_DATA,                       Variable, DEFAULT_RESPONSE) \
    REQUEST(44, GET_CONNECTION_VERIFICATION,              kova::KOVA_REQ_GET_CONNECTION_VERIFICATION, \
                                                          kova::KOVA_RES_GET_CONNECTION_VERIFICATION) \
    REQUEST(45, GET_NETWORK_INTERFACE_STATUS,             Nothing, Stream<NetworkInterfaceStatus>) \
    REQUEST(46, DO_POWER_DOWN,                            Nothing, NoAnswer) \
    EVENT(47, EVENT_LIVE_DATA,                            kova::KOVA_METERS_ENERGY, GET_MEASUREMENT) \
    EVENT(48, EVENT_DEMAND_DATA,                          kova::KOVA_DEMAND_ENERGY, NONE) \
    EVENT(49, EVENT_TREND_DATA,                           kova::KOVA_TREND_ENERGY, NONE) \
    EVENT(50, EVENT_SESSION_STATUS_CHANGED,               Stream<session::LoggingSession>, GET_LOGGING_SESSION_STATUS) \
    EVENT(51, EVENT_SESSION_TREND_METADATA_CHANGED,       Stream<session::LoggingSession>, GET_LOGGING_SESSION_STATUS) \
    EVENT(52, EVENT_SESSION_DEMAND_METADATA_CHANGED,      Stream<session::LoggingSession>, GET_LOGGING_SESSION_STATUS) \
    EVENT(53, EVENT_CURRENT_PROBE_CHANGED,                kova::KOVA_DSP_PROBE_CONFIG, GET_DSP_PROBE_INFO) \
    EVENT(54, EVENT_DSP_CONFIG_CHANGED,                   kova::KOVA_DSP_CONFIG, GET_DSP_CONFIG) \
    EVENT(55, EVENT_DSP_NOT_RESPONDING,                   Nothing, NONE) \
    EVENT(56, EVENT_DSP_DATE_TIME_IS_INVALID,             Nothing, NONE) \
    EVENT(57, EVENT_DEVICE_INFO_CHANGED,                  kova::KOVA_RES_SET_DEVICE_INFO, NONE) \
    EVENT(58, EVENT_CALIBRATION_FACTORS_CHANGED,          kova::KOVA_RES_SET_CALIBRATION_FACTORS, NONE) \
    EVENT(59, EVENT_BATTERY_LOW,                          Nothing, NONE) \
    EVENT(60, EVENT_POWER_DOWN,                           Nothing, NONE) \
    EVENT(61, EVENT_WANT_POWER_DOWN,                      Nothing, NONE) \
    EVENT(62, EVENT_BATTERY_STATUS_CHANGED,               nivra_system::BATTERY_STATUS, GET_BATTERY_STATUS) \
    EVENT(63, EVENT_INSTRUMENT_CONFIG_CHANGED,            nivra_system::INSTRUMENT_CONFIG, GET_INSTRUMENT_CONFIG) \
    EVENT(64, EVENT_USB_STORAGE_CONNECTED,                Nothing, NONE) \
    EVENT(65, EVENT_USB_AVAILABLE_ACTIONS,                USB_AVAILABLE_ACTIONS, NONE) \
    EVENT(66, EVENT_USB_STORAGE_NOT_MOUNTABLE,            Nothing, NONE) \
    EVENT(67, EVENT_DISK_FULL,                            Nothing, NONE) \
    EVENT(68, EVENT_NETWORK_INTERFACE_STATUS,             Stream<NetworkInterfaceStatus>, GET_NETWORK_INTERFACE_STATUS) \
    EVENT(69, EVENT_DATE_TIME_WAS_SYNCHRONIZED,           Nothing, NONE)
// clang-format on
