Attribute VB_Name = "Quenlow"
' Quenlow pop-ups from Office VBA (Excel, Word, Outlook, Access).
' Import this module (File > Import File...). Late binding: no reference needed.
' Office's own message loop moves and closes the pop-ups.
Option Explicit

Public Sub ShowPopup(ByVal Header As String, ByVal Body As String, _
                     Optional ByVal Icon As Integer = 3, _
                     Optional ByVal Seconds As Long = 8)
    Dim display As Object
    Set display = CreateObject("Quenlow.Display")
    display.Icon = Icon
    display.Header = Header
    display.Body = Body
    display.DisplayTimeSeconds = Seconds
    display.PopupHeight = 0
    display.PopupWidth = 0
    display.TransparencyLevel = 0
    display.Popup
End Sub

Public Sub Demo()
    ShowPopup "Report ready", "The <b>monthly report</b> has been saved.", 3, 6
End Sub
