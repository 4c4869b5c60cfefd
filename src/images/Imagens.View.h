#pragma once

#include <QMainWindow>
#include <QPoint>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class TImagensDao;

namespace platform::widgets {
class TDataGrid;
class TEditBtn;
class TImage;
class TWebBrowser;
} // namespace platform::widgets

// "Sistema de Tratamento e Cadastro de Imagens": picks the record a picture belongs to, brings in a
// picture from a JPEG file or the webcam, cuts the wanted part out of it and saves it into table IMG;
// searches stored pictures, shows and deletes them. Five pages, switched by pDefineModo only.
// Its controls are its own: other windows and tests find them by their object names.
class TFrImagensSistema : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrImagensSistema(QWidget* parent = nullptr);
    ~TFrImagensSistema() override;

    TImagensDao* fObjImagem() const { return m_fObjImagem.get(); }

    void FormShow();
    void FormActivate();
    void btnNovoClick();
    void btnPesquisarClick();
    void btnVideosClick();
    void SpeedButton2Click();
    void btnFecharClick();
    void edtCodigoBtnClick();
    // The product and product-group lookups of the code button.
    void pSelecionaProduto();
    void pSelecionaGrupo();
    void btnAddFotoClick();
    void btnAbrirClick();
    void btnCopiarClick();
    void btnWebCanClick();
    void btnVoltarClick();
    void btnSalvarClick();
    void btnCancelarClick();
    void SpeedButton1Click();
    void EvDBGrid3D1CellClick();
    void Excluir1Click();

    void pDefineModo(const QString& vModo);
    void pSalvarImagem();
    void pLimparImagens();
    // The working picture's zoom (1: its own size), within kZoomMinimo and kZoomMaximo; and the zoom that
    // shows the whole picture in the view (never above 1).
    void pDefinirZoom(double vZoom);
    void pZoomAjustar();
    static constexpr double kZoomMinimo = 0.05;
    static constexpr double kZoomMaximo = 8.0;
    // Ctrl+V on the editing page: a picture, or a picture file, from the clipboard becomes the source.
    void pColarImagem();

    // The maker's web site for the help pages: [AJUDA] SITE of pixadro.ini, an http or https address.
    static QUrl SiteAjuda();
    // The operator's manual shipped with the program (manual/index.html), shown by "Manual" when the
    // installation names no site: beside the executable (a portable copy), in the installed tree's
    // share/pixadro/, or in the sources of this build. Empty when there is none.
    static QUrl ManualLocal();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void criarMenu(QWidget* central);
    QWidget* criarPaginaInicio();
    QWidget* criarPaginaDados();
    QWidget* criarPaginaPesquisa();
    QWidget* criarPaginaFotos();
    QWidget* criarPaginaAjuda();
    QWidget* criarBarraBotoes(QWidget* direita);
    void ligarEventos();

    void pAjuda(const QString& vCaminho, bool vManual);
    void pSoltarArquivo(const QString& vCaminho);
    void pImagemCarregada();
    void pMostrarTamanhoCopia();
    void quadrarPainel();

    // Left column.
    QWidget* pnlMenu = nullptr;
    QPushButton* btnNovo = nullptr;
    QPushButton* btnPesquisar = nullptr;
    QPushButton* btnVideos = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    QPushButton* btnFechar = nullptr;
    // Pages.
    QStackedWidget* PageControl1 = nullptr;
    QWidget* tabInicio = nullptr;
    QWidget* tabDadosProdutos = nullptr;
    QWidget* TabPesquisa = nullptr;
    QWidget* tabFotos = nullptr;
    QWidget* tabWeb = nullptr;
    // Data entry.
    QComboBox* cbSistema = nullptr;
    platform::widgets::TEditBtn* edtCodigo = nullptr;
    QLineEdit* edtDescricao = nullptr;
    QLineEdit* edtDescricaoImagem = nullptr;
    QComboBox* cbTipoImg = nullptr;
    QPushButton* btnAddFoto = nullptr;
    // Search.
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* edtDescricaoDados = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    platform::widgets::TDataGrid* EvDBGrid3D1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Excluir1 = nullptr;
    platform::widgets::TImage* Image3 = nullptr;
    // Editing.
    QFrame* pnlPrincipal = nullptr;
    QLabel* lblLargura = nullptr;
    QLabel* lblAltura = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    platform::widgets::TImage* Image1 = nullptr;
    platform::widgets::TImage* Image2 = nullptr;
    // Help.
    platform::widgets::TWebBrowser* WebBrowser1 = nullptr;
    // Bottom bar.
    QFrame* pnlBotoes = nullptr;
    QPushButton* btnVoltar = nullptr;
    QPushButton* btnAbrir = nullptr;
    QPushButton* btnCopiar = nullptr;
    QPushButton* btnWebCan = nullptr;
    QLabel* lblTamanhoCopia = nullptr;
    QPushButton* btnSalvar = nullptr;
    QPushButton* btnCancelar = nullptr;

    QComboBox* cbProporcao = nullptr;
    QToolButton* btnAlcas = nullptr;
    void pMoverSelecao(int dx, int dy);
    QLabel* lblZoom = nullptr;
    QToolButton* btnZoomAjustar = nullptr;
    QToolButton* btnZoom100 = nullptr;

    void pRolarArrastando();
    QTimer* m_rolagem = nullptr;
    QPoint m_ponteiroNaVista;

    std::unique_ptr<TImagensDao> m_fObjImagem;
    bool m_mostrada = false;
};

extern TFrImagensSistema* FrImagensSistema;
