// Shows a Quenlow pop-up from JScript.
// Run: wscript hello.js   (after: regsvr32 Quenlow.dll)
//
// A pop-up rises, re-stacks and closes through its thread's window
// messages, and WScript.Sleep does not dispatch them. Under wscript,
// WScript.Echo shows a message box on the script's own thread, which runs
// a message loop while it is open, so the script waits in it. Under
// cscript, Echo only prints, so the script waits in WScript.Shell's Popup
// instead: Windows' Popup dispatches the messages, Wine's does not (it
// shows its box from another thread), so under Wine use wscript.
// Wine's script host prints nothing when the object cannot be made, so say
// it here.
var display;
try {
    display = new ActiveXObject("Quenlow.Display");
} catch (e) {
    WScript.Echo("Quenlow.Display could not be created (error " + (e.number & 0xFFFF) + ": " + e.message + ").\n" +
        "Check that regsvr32 has registered the Quenlow.dll of this script host's bitness:\n" +
        "x64\\Quenlow.dll for a 64-bit host, x86\\Quenlow.dll for a 32-bit one\n" +
        "(this host: " + WScript.FullName + "). Under Wine, per-user registration\n" +
        "(regsvr32 /n /i:user) is not used: register machine-wide.");
    WScript.Quit(1);
}
display.Icon = 7;
display.Header = "Feed updated";
display.Body = "<b>3</b> new articles in <i>Release notes</i>.";
display.DisplayTimeSeconds = 6;
display.Popup();

var text = "A pop-up is showing. Click OK to end the example.";
if (/cscript\.exe$/i.test(WScript.FullName))
    new ActiveXObject("WScript.Shell").Popup(text, 8, "Quenlow example", 64);
else
    WScript.Echo(text);
