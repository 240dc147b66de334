// CAudioDialog: the audio effects dialog. Switches the page-flip sound and
// the background music of one book window's open book; the choice lasts
// while the book stays open. One dialog serves the run; it locks the menus
// while shown and serves the window that prepared it last.
#pragma once
#include "viewer/core/ParentWindow.h"

class CMainframe;

class CAudioDialog : public CParentWindow {
 public:
  ~CAudioDialog() override;
  const char* ClassName() const override { return "CAudioDialog"; }

  static CAudioDialog* GetCAudioDialog();
  static void ResetCAudioDialog();
  static CAudioDialog* PeekCAudioDialog() { return mCAudioDialog; }

  void InstallAttachments();
  // Reads the book settings of mainWindow's book into the boxes, remembers
  // them and the window, and locks the menus.
  void DetectAudioEffects(PPx::Window* mainWindow);
  // Applies the boxes to the remembered window's book, then sends it
  // 'QLMF' kind 44.
  void UpdateAudioEffects();
  void RestoreAudioEffects();

  void BtnOKClicked() override;
  void BtnCancelClicked() override;

  PPx::Control* GetMusicBox() const { return m_Music; }
  PPx::Control* GetFlipSoundBox() const { return m_FlipSound; }

 protected:
  void InitState() override;
  void FinishInit() override {}

 private:
  // The remembered window, while it is still open.
  CMainframe* MainWindow() const;

  static CAudioDialog* mCAudioDialog;

  PPx::Control* m_Cancel = nullptr;
  PPx::Control* m_OK = nullptr;
  PPx::Control* m_Group = nullptr;
  PPx::Control* m_Music = nullptr;
  PPx::Control* m_FlipSound = nullptr;
  int m_MusicValue = 0;
  int m_FlipSoundValue = 0;
  GtkWindow* m_MainWindow = nullptr;  // weak
};
