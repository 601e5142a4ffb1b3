// TNApplication: the program's principal class: it makes the application controller by name, reports the
// exceptions it catches to the framework too, and gives Command-W over an open sheet to the sheet.
#pragma once

// The controller is found by its class name at run time ("TNAppController"),
// so the application object does not depend on it at link time; one that
// cannot be found or made leaves the application without a delegate and the
// launch goes on. Command-W never closes a window while a sheet is open on
// it: the innermost visible sheet refuses with a shake (the toolkit's own
// windows, once they exist, cancel instead). Main thread.
//
//     TNRegisterApplicationClass();
//     return platform::appkit::applicationMain(argc, argv);   // "NSPrincipalClass" names TNApplication

#include <exception>
#include <memory>

#include "platform/AppKit/Application.h"

inline constexpr const char* TNApplicationClassName = "TNApplication";
inline constexpr const char* TNAppControllerClassName = "TNAppController";

class TNApplication : public platform::appkit::Application {
public:
    TNApplication();

    void reportException(const std::exception& exception) override;
    void sendEvent(const platform::appkit::Event& event) override;
    void postDidFinishLaunching() override;

    // The framework's answer to an exception the application caught: logged and listed in the error window.
    virtual void standardExceptionHandler(const std::exception& exception);

    // The controller made by name; none when it could not be made.
    const std::shared_ptr<platform::appkit::ApplicationDelegate>& controller() const { return m_controller; }

    // Whether the event is Command-W as the sheets take it: a key down, Command alone of
    // Shift, Control, Option and Command (Caps Lock and Function do not count), the key "w".
    static bool isSheetCloseKey(const platform::appkit::Event& event);

private:
    std::shared_ptr<platform::appkit::ApplicationDelegate> m_controller;
};

// Registers TNApplication under TNApplicationClassName; once per process, however often it is called.
void TNRegisterApplicationClass();
