// Hears what happens to a Quenlow pop-up from C#, through the type library:
// tlbimp turns its event interface into .NET events of Display.
//
// Build:  tlbimp Quenlow.dll /out:Quenlow.Interop.dll
//         csc /target:exe /r:Quenlow.Interop.dll Events.cs
// (the process bitness must match the DLL's)
//
// Every event names its pop-up by the number ShowPopup returned. The events
// and the pop-up's motion come through this thread's messages:
// Application.Run keeps them flowing until the pop-up has closed.
using System;
using System.Windows.Forms;
using Quenlow;

static class Events
{
    [STAThread]
    static void Main()
    {
        var display = new DisplayClass();
        int number = 0;
        display.Shown += popup => Console.WriteLine($"pop-up {popup} is on screen");
        display.Clicked += popup => Console.WriteLine($"pop-up {popup} was clicked");
        // Setting handled keeps the link from being opened.
        display.LinkClicked += (int popup, string address, ref bool handled) =>
        {
            Console.WriteLine($"pop-up {popup}: link {address}");
            handled = address.StartsWith("app:");
        };
        display.Closed += (popup, reason) =>
        {
            Console.WriteLine($"pop-up {popup} closed: {reason}");
            if (popup == number) Application.Exit();
        };

        // The properties take their values by reference; late binding
        // writes them as the other examples do.
        dynamic settings = display;
        settings.Icon = (short)3;
        settings.Header = "Hello from C#";
        settings.Body = "Events through the type library. <a href=\"app:details\">Details</a>";
        settings.DisplayTimeSeconds = 8;
        number = display.ShowPopup();
        Application.Run();
    }
}
