// Shows a Quenlow pop-up from C# through late binding on the ProgID.
// Build: csc /target:winexe Hello.cs   (the process bitness must match the DLL's)
// The pop-up lives on this thread's messages: Application.Run keeps them
// flowing until the timer ends the loop.
using System;
using System.Windows.Forms;

static class Hello
{
    [STAThread]
    static void Main()
    {
        Type type = Type.GetTypeFromProgID("Quenlow.Display", true);
        dynamic display = Activator.CreateInstance(type);
        display.Icon = (short)3;
        display.Header = "Hello from C#";
        display.Body = "Late binding through <b>Quenlow.Display</b>.";
        display.DisplayTimeSeconds = 5;
        display.PopupHeight = 0;
        display.PopupWidth = 0;
        display.TransparencyLevel = (short)0;
        display.Popup();

        var done = new Timer { Interval = 7000 };
        done.Tick += (s, e) => Application.Exit();
        done.Start();
        Application.Run();
    }
}
